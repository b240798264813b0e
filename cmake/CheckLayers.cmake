# Fails when a source file includes a header of a layer above its own. Run as
#   cmake -DSOURCE_FOLDER=<checkout> -P CheckLayers.cmake
# The layers and what each may use are in Layers.cmake. Tests, benchmarks and test support may include
# anything.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_FOLDER)
    message(FATAL_ERROR "SOURCE_FOLDER is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(sources)
foreach(folder Platform VBScript Quor BaseLib BaseLibEx EBookLib Folvex Fetchwell Downloader reader update Quilfer Korvand service forms-host)
    foreach(kind h hpp c cpp inc)
        file(GLOB_RECURSE found RELATIVE ${SOURCE_FOLDER} ${SOURCE_FOLDER}/${folder}/*.${kind})
        list(APPEND sources ${found})
    endforeach()
endforeach()
set(violations 0)
foreach(source ${sources})
    layer_of("${source}" from)
    if(NOT from)
        continue()
    endif()
    file(STRINGS ${SOURCE_FOLDER}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
        layer_of("${included}" to)
        if(to AND NOT to IN_LIST allowed_${from})
            message(SEND_ERROR "${source}: ${from} may not include ${included} (${to})")
            math(EXPR violations "${violations} + 1")
        endif()
    endforeach()
endforeach()

list(LENGTH sources count)
if(violations GREATER 0)
    message(FATAL_ERROR "${violations} include(s) point up the layer order")
endif()
message(STATUS "Layer order kept by ${count} files")
