# Fails when a source file includes a header of a layer above its own. Run as
#   cmake -DSOURCE_FOLDER=<checkout> -P CheckLayers.cmake
# Layers, each allowed to use the ones it names and everything they may use:
#   Platform; VBScript over Platform; Quor over Platform; BaseLib over Quor and VBScript;
#   BaseLibHtml (the browser side of BaseLib) and EBookLib over BaseLib; Folvex over EBookLib;
#   Fetchwell over BaseLib; the programs (reader, update, Quilfer, Korvand, service) over all of them.
# Tests, benchmarks and test support may include anything.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_FOLDER)
    message(FATAL_ERROR "SOURCE_FOLDER is not set")
endif()

set(uses_Platform)
set(uses_VBScript Platform)
set(uses_Quor Platform)
set(uses_BaseLib Quor VBScript)
set(uses_BaseLibHtml BaseLib)
set(uses_EBookLib BaseLib)
set(uses_Folvex EBookLib)
set(uses_Fetchwell BaseLib)
set(uses_Program Folvex Fetchwell BaseLibHtml)
set(layers Platform VBScript Quor BaseLib BaseLibHtml EBookLib Folvex Fetchwell Program)

# Everything a layer may include: itself and, transitively, what it uses.
foreach(layer ${layers})
    set(allowed_${layer} ${layer})
    set(pending ${uses_${layer}})
    while(pending)
        list(POP_FRONT pending below)
        if(NOT below IN_LIST allowed_${layer})
            list(APPEND allowed_${layer} ${below})
            list(APPEND pending ${uses_${below}})
        endif()
    endwhile()
endforeach()

# The layer of a path relative to the checkout, empty when no layer holds it.
function(layer_of path result)
    set(layer "")
    if(path MATCHES "^(BaseLib/(HtmlDOM|GeneralCtrl|FormControls|ClientProgram)|BaseLibEx)/")
        set(layer BaseLibHtml)
    elseif(path MATCHES "^(Platform|VBScript|Quor|BaseLib|EBookLib|Folvex|Fetchwell)/")
        set(layer ${CMAKE_MATCH_1})
    elseif(path MATCHES "^(reader|update|Quilfer|Korvand|service)/")
        set(layer Program)
    endif()
    set(${result} "${layer}" PARENT_SCOPE)
endfunction()

set(sources)
foreach(folder Platform VBScript Quor BaseLib BaseLibEx EBookLib Folvex Fetchwell reader update Quilfer Korvand service)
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
