# Helpers that give each kind of target the project's settings.

# Framework-side code keeps its narrow texts in the system ANSI code page (GBK),
# so Chinese literals in the source must become GBK bytes.
function(use_system_code_page target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fexec-charset=GB18030)
    endif()
endfunction()

# A static library of the framework side whose sources are every .cpp in the given folders.
function(add_framework_library name)
    cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
    set(sources)
    foreach(folder ${ARG_FOLDERS})
        file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
        list(APPEND sources ${folder_sources})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    use_system_code_page(${name})
endfunction()
