# One GoogleTest executable per library or program, each of its suites run as one CTest test.

find_package(GTest 1.12 REQUIRED)
include(GoogleTest)

set(TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# Extra options for the test programs' own files, to measure other settings without editing this file.
set(TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options added to the test programs' own files")

# Test programs of four files or more compile over precompiled copies of the heavy headers their files
# include: GoogleTest, the standard library and, for the Qt programs' tests, the Qt headers below. Measured
# per file, with the sanitizers on, a file over the copy saves about a second and the copy costs three and
# a half, so smaller programs go without. Tests stay at the build type's optimisation: -O1 makes each test
# file take over three times as long to compile, more than the faster runs give back.
set(TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <string> <vector> <filesystem> <thread>)
set(QT_TEST_PRECOMPILED_HEADERS <QApplication> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QLabel> <QLineEdit> <QProcess> <QPushButton> <QSignalSpy> <QTest> <QThread> <QToolButton>)
# The same for tests of programs without widgets (Qt Core and Network only).
set(QT_CORE_TEST_PRECOMPILED_HEADERS <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QProcess> <QThread>)

# add_project_test(<target> FOLDER <tests folder> [RECURSE] [SYSTEM_CODE_PAGE] [OWN_MAIN] LIBRARIES <libs...>
#                  [PRECOMPILE <headers...>])
# Sources are every .cpp in the folder (and its subfolders with RECURSE); the shared main gives each run a private
# home. PRECOMPILE names headers to precompile besides the common ones, where the program precompiles any.
function(add_project_test name)
    cmake_parse_arguments(ARG "SYSTEM_CODE_PAGE;OWN_MAIN;RECURSE" "FOLDER" "LIBRARIES;PRECOMPILE" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
    endif()
    add_executable(${name} ${sources})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} TestSupport LeakSuppressions GTest::gmock GTest::gtest)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE TestMain)
    endif()
    if(ARG_SYSTEM_CODE_PAGE)
        use_system_code_page(${name})
    endif()
    target_compile_definitions(${name} PRIVATE
        PROGRAM_FOLDER="${PROGRAM_FOLDER}" SOURCE_FOLDER="${CMAKE_SOURCE_DIR}"
        PDF_SAMPLES_FOLDER="${PDF_SAMPLES_FOLDER}")
    list(LENGTH sources source_count)
    if(source_count GREATER_EQUAL 4)
        target_precompile_headers(${name} PRIVATE ${TEST_PRECOMPILED_HEADERS} ${ARG_PRECOMPILE})
    endif()
    target_compile_options(${name} PRIVATE ${TEST_COMPILE_OPTIONS})
    # ccache caches files built over a precompiled header only when told that the header's macros and
    # time stamps may be ignored.
    if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL CCACHE_PROGRAM)
        set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
    endif()
    # One CTest test per suite of the program (cmake/GTestSuiteTests.cmake), listed when the program is built.
    set(suite_tests ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    string(REPLACE ";" "|" environment "${TEST_ENVIRONMENT}")
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DTEST_EXECUTABLE=$<TARGET_FILE:${name}> -DTEST_NAME=${name}
                -DOUTPUT=${suite_tests} "-DENVIRONMENT=${environment}" -DTIMEOUT=600 -DDISCOVERY_TIMEOUT=60
                -P ${CMAKE_SOURCE_DIR}/cmake/GTestSuiteTests.cmake
        BYPRODUCTS ${suite_tests}
        VERBATIM)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
        "if(EXISTS [==[${suite_tests}]==])\n"
        "  include([==[${suite_tests}]==])\n"
        "else()\n"
        "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
endfunction()
