# Compiler flags, output folders and build caching shared by every target.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

# Every program and shared library lands in one folder, which plays the program folder.
set(PROGRAM_FOLDER ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROGRAM_FOLDER})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROGRAM_FOLDER})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
# The framework's classes overload their base's property and parser calls with other argument types on
# purpose; clang's -Wall warns of that, GCC's does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-Wno-overloaded-virtual)
endif()
if(WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

if(ENABLE_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Shared libraries are linked with every symbol resolved, except where clang instruments them: its
# sanitizer and coverage runtimes join only the program that loads them.
set(SHARED_LIBRARY_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ENABLE_SANITIZERS OR CMAKE_CXX_FLAGS MATCHES "-fsanitize"))
    set(SHARED_LIBRARY_NO_UNDEFINED)
endif()
