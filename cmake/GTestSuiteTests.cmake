# Run after a test program is built: lists its test cases and writes a CTest file with one test per suite
# (Program.Suite, run as --gtest_filter=Suite.*). A process per suite keeps the start-up cost of Qt, the page
# engine and the sanitizers to once per suite instead of once per case; the program's own output still
# names every failed or skipped case, and scripts/test-summary.sh lists them after the run.
#
# Inputs: TEST_EXECUTABLE, TEST_NAME, OUTPUT, ENVIRONMENT (entries joined by '|'), TIMEOUT, DISCOVERY_TIMEOUT.
string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT ${DISCOVERY_TIMEOUT})
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with '.', perhaps followed by a type comment.
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
        list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(content "")
foreach(suite IN LISTS suites)
    set(test "${TEST_NAME}.${suite}")
    string(APPEND content
        "add_test([=[${test}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_color=no)\n"
        "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
