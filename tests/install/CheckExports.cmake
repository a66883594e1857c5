# A plug-in binary exports its format's entry points and nothing else: a host (or
# another plug-in in the same process) must neither see nor bind to our code.
#   cmake -DNM=... -DBINARY=... -DEXPECTED="a;b;c" -P CheckExports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${BINARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm could not read ${BINARY}")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" symbol "${line}")
    list(APPEND exported "${symbol}")
endforeach()
list(SORT exported)
list(SORT EXPECTED)

if(NOT exported STREQUAL EXPECTED)
    message(FATAL_ERROR "${BINARY} exports:\n  ${exported}\nexpected only:\n  ${EXPECTED}")
endif()
message(STATUS "${BINARY}: exports only ${exported}")
