# Checked text changes to JUCE's installed sources (see JuceVst3WrapperFixes.cmake and
# JuceLinuxWindowFix.cmake).
#
#   orvane_replace_checked(<text variable> <change's name> <from> <to>)
#       Replaces <from> with <to>. A text that holds neither either has the change
#       already (upstream) or has moved on, which stops the configure: the change
#       must be checked against the new text.
#   orvane_write_if_changed(<file> <text>)
#       Writes without touching an unchanged file, so nothing rebuilds for nothing.

function(orvane_replace_checked variable change from to)
    set(text "${${variable}}")
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        string(FIND "${text}" "${to}" done)
        if(done EQUAL -1)
            message(FATAL_ERROR "JUCE's sources have changed: check the '${change}' change "
                                "(cmake/Juce*Fix*.cmake) against them")
        endif()
    else()
        string(REPLACE "${from}" "${to}" text "${text}")
    endif()
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

function(orvane_write_if_changed file text)
    file(WRITE "${file}.new" "${text}")
    file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
    file(REMOVE "${file}.new")
endfunction()
