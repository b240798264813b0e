# Fails when a library links a layer above its own: when it names one in its link libraries, or when
# its objects refer to a symbol that only such a layer defines (which would link only because every
# program happens to link the higher layer too). Run as
#   cmake -DTARGETS=<file> -DNM=<nm> [-DSHARED=<library> -DREADELF=<readelf> -DNOT_NEEDED=<regex>]
#         -P CheckLinkLayers.cmake
# TARGETS, written by the build, lists the static libraries (libraries) with each one's archive
# (archive_<name>) and link libraries (links_<name>). SHARED, when given, is a shared library that must
# not need any library whose name matches NOT_NEEDED.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
include(${TARGETS})

set(violations 0)
macro(report text)
    message(SEND_ERROR "${text}")
    math(EXPR violations "${violations} + 1")
endmacro()

# The symbols an archive defines or leaves undefined, one per list entry.
function(archive_symbols archive kind result)
    execute_process(COMMAND ${NM} --format=posix ${kind} ${archive}
        OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "${NM} could not read ${archive}")
    endif()
    # posix format: "<name> <type> [value size]"; archive member headers end in ':'.
    string(REGEX MATCHALL "[^\n]+ [TDBRVWUu][^\n]*" rows "${listing}")
    set(names)
    foreach(row ${rows})
        string(REGEX MATCH "^[^ ]+" name "${row}")
        list(APPEND names "${name}")
    endforeach()
    set(${result} ${names} PARENT_SCOPE)
endfunction()

foreach(name ${libraries})
    archive_symbols(${archive_${name}} --defined-only defined)
    foreach(symbol ${defined})
        list(APPEND "owner_${symbol}" ${name})
    endforeach()
endforeach()

foreach(name ${libraries})
    archive_symbols(${archive_${name}} --undefined-only undefined)
    list(REMOVE_DUPLICATES undefined)
    set(reported)
    foreach(symbol ${undefined})
        if(NOT DEFINED "owner_${symbol}")
            continue()
        endif()
        set(usable FALSE)
        foreach(owner ${owner_${symbol}})
            if(owner IN_LIST allowed_${name})
                set(usable TRUE)
            endif()
        endforeach()
        # One line per wrongly used layer is enough to find the object.
        string(JOIN ", " owners ${owner_${symbol}})
        if(NOT usable AND NOT owners IN_LIST reported)
            list(APPEND reported "${owners}")
            report("${name} refers to ${symbol}, which only ${owners} defines")
        endif()
    endforeach()
endforeach()

foreach(name ${libraries})
    foreach(library ${links_${name}})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
        if(library IN_LIST layers AND NOT library IN_LIST allowed_${name})
            report("${name} links ${library}, a layer it may not use")
        endif()
    endforeach()
endforeach()

if(SHARED)
    execute_process(COMMAND ${READELF} -d ${SHARED} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${READELF} could not read ${SHARED}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed "${dynamic}")
    foreach(entry ${needed})
        if(entry MATCHES "${NOT_NEEDED}")
            report("${SHARED} needs ${entry}")
        endif()
    endforeach()
endif()

list(LENGTH libraries count)
if(violations GREATER 0)
    message(FATAL_ERROR "${violations} link(s) point up the layer order")
endif()
message(STATUS "Link order kept by ${count} libraries")
