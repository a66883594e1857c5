# One cost of Debian's JUCE 7.0.5 on Linux, in juce_linux_Windowing.cpp: every window
# runs a timer at the display's frame rate (100 Hz where the display gives none, as
# on a virtual or remote display; 60 Hz here, the rate of nearly every screen and of
# the window's own timer) that wakes the message thread whether or not anything is to
# be painted. An Orvane window showing a steady picture would cost
# more than a percent of a core for nothing, in every track's window of a session.
#
# The change: a window that has had nothing waiting to be painted or to reach the
# screen, and no frame listener, for half a second of frames ticks at 2 Hz (still
# letting go of its back buffer after 3 s, as before); a repaint, a pending paint or a
# listener brings back the display's rate at once, so the first frame after a quiet
# spell is painted one frame after it is asked for. A window that paints keeps the
# display's rate throughout, as before.
#
# And one cost of a window that meters: before painting, the back buffer's repainted
# regions are cleared to transparent, though an opaque window (the standalone app's,
# a host's window around the editor) then paints every pixel of them. An opaque
# window's regions are no longer cleared.
#
# juce_gui_basics.cpp includes the windowing code by a path relative to itself, so
# the module's unit is compiled from a copy in the build tree, beside the patched
# file, with the installed module on its include path; the installed unit is not
# compiled. The change is checked: a file that no longer holds the original text
# stops the configure.
#
#   orvane_patch_linux_window(<target>)

include("${CMAKE_CURRENT_LIST_DIR}/PatchText.cmake")

function(orvane_patch_linux_window target)
    set(module "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(overlay "${CMAKE_BINARY_DIR}/juce-window-fix/juce_gui_basics")

    file(READ "${module}/native/juce_linux_Windowing.cpp" text)

    # The repaint manager says when nothing waits to be painted or shown.
    orvane_replace_checked(text "idle window" [=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }
]=] [=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        // Orvane: nothing waits to be painted, nor to reach the screen.
        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }
]=])

    # A repaint asked for brings back the display's rate.
    orvane_replace_checked(text "repaint wakes" [=[
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]=] [=[
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        framesAtRest = 0;
        setVBlankRate (displayVBlankHz);
    }
]=])

    # The frame timer: the display's rate while there is work, 2 Hz while there is none.
    orvane_replace_checked(text "frame timer" [=[
    void onVBlank()
    {
        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });

        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }

    void updateVBlankTimer()
    {
        if (auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        {
            // Some systems fail to set an explicit refresh rate, or ask for a refresh rate of 0
            // (observed on Raspbian Bullseye over VNC). In these situations, use a fallback value.
            const auto newIntFrequencyHz = roundToInt (display->verticalFrequencyHz.value_or (0.0));
            const auto frequencyToUse = newIntFrequencyHz != 0 ? newIntFrequencyHz : 100;

            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
        }
    }
]=] [=[
    void onVBlank()
    {
        // Orvane: a window that has had nothing to paint and no frame listener for half a
        // second of frames ticks slowly.
        const auto atRest = vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isIdle());

        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });

        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        framesAtRest = atRest ? framesAtRest + 1 : 0;
        setVBlankRate (framesAtRest > displayVBlankHz / 2 ? idleVBlankHz : displayVBlankHz);
    }

    void updateVBlankTimer()
    {
        if (auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        {
            // Some systems fail to set an explicit refresh rate, or ask for a refresh rate of 0
            // (observed on Raspbian Bullseye over VNC). In these situations, use a fallback value.
            const auto newIntFrequencyHz = roundToInt (display->verticalFrequencyHz.value_or (0.0));
            // Orvane: a display that gives no rate (a virtual or remote one) is taken to
            // run at 60 Hz, as nearly every screen does, rather than 100.
            displayVBlankHz = newIntFrequencyHz != 0 ? newIntFrequencyHz : 60;
            setVBlankRate (displayVBlankHz);
        }
    }

    void setVBlankRate (int hz)
    {
        if (hz != vBlankHz)
        {
            vBlankHz = hz;
            vBlankManager.startTimerHz (hz);
        }
    }

    static constexpr int idleVBlankHz = 2;
    int displayVBlankHz = 60, vBlankHz = 0, framesAtRest = 0;
]=])

    # An opaque window draws every pixel of what it repaints: the back buffer's region
    # need not be cleared first (a pass over every repainted pixel, every frame).
    orvane_replace_checked(text "opaque windows are not cleared" [=[
                if (XWindowSystem::getInstance()->canUseARGBImages())
                    for (auto& i : originalRepaintRegion)
                        image.clear (i - totalArea.getPosition());
]=] [=[
                // Orvane: an opaque window draws every pixel of the region itself.
                if (XWindowSystem::getInstance()->canUseARGBImages() && ! peer.getComponent().isOpaque())
                    for (auto& i : originalRepaintRegion)
                        image.clear (i - totalArea.getPosition());
]=])

    file(MAKE_DIRECTORY "${overlay}/native")
    orvane_write_if_changed("${overlay}/native/juce_linux_Windowing.cpp" "${text}")
    file(READ "${module}/juce_gui_basics.cpp" unit)
    orvane_write_if_changed("${overlay}/juce_gui_basics.cpp" "${unit}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${module}/native/juce_linux_Windowing.cpp" "${module}/juce_gui_basics.cpp")

    get_source_file_property(options "${module}/juce_gui_basics.cpp" COMPILE_OPTIONS)
    set_source_files_properties("${module}/juce_gui_basics.cpp" PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE "${overlay}/juce_gui_basics.cpp")
    set_source_files_properties("${overlay}/juce_gui_basics.cpp" PROPERTIES INCLUDE_DIRECTORIES "${module}")
    if(options)
        set_source_files_properties("${overlay}/juce_gui_basics.cpp" PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
endfunction()
