# The layer order of the suite, in one place: the include check, the link check and BaseLib's own
# targets read it. A layer may use the layers its row names and, through them, everything those may
# use.

# Libraries.
set(uses_Platform)
set(uses_VBScript Platform)
set(uses_Quor Platform)
# BaseLib, as static libraries from the bottom up: base utilities; the object model and extend data;
# XML; the network client; the database layer; the script host. "BaseLib" itself only bundles them.
set(uses_BaseLibClass Platform)
set(uses_BaseLibCore BaseLibClass)
set(uses_BaseLibXml BaseLibCore)
set(uses_BaseLibHttp BaseLibXml)
set(uses_BaseLibDatabase BaseLibCore)
set(uses_BaseLibScript BaseLibCore VBScript)
set(uses_BaseLib BaseLibHttp BaseLibDatabase BaseLibScript)
# The page side, from the bottom up: the DOM wrappers, the page bridge and the windows that host pages;
# the control base, the basic controls, the grid and the progress windows; the form controls; the page and
# window parsers with the flow executor; the form parsers. "BaseLibHtml" itself only bundles them. Each
# library is its folders.
set(uses_BaseLibPage BaseLib)
set(uses_BaseLibHtmlCtrl BaseLibPage)
set(uses_BaseLibFormControls BaseLibHtmlCtrl)
set(uses_BaseLibClientProgram BaseLibFormControls)
set(uses_BaseLibParser BaseLibClientProgram)
set(uses_BaseLibHtml BaseLibParser)
set(page_folders_BaseLibPage BaseLib/HtmlDOM)
set(page_folders_BaseLibHtmlCtrl BaseLib/HtmlCtrl BaseLib/GeneralCtrl)
set(page_folders_BaseLibFormControls BaseLib/FormControls)
set(page_folders_BaseLibClientProgram BaseLib/ClientProgram)
set(page_folders_BaseLibParser BaseLibEx/Parser)
set(page_libraries BaseLibPage BaseLibHtmlCtrl BaseLibFormControls BaseLibClientProgram BaseLibParser)
set(uses_EBookLib BaseLibCore Quor)
set(uses_Folvex EBookLib)
# The download engine is a shared library of its own on Platform alone; Downloader fetches through it
# and through the framework's HTTP client, and links the framework target that registers its hooks.
set(uses_Fetchwell Platform)
set(uses_Downloader Fetchwell BaseLib)

# Programs, and the reader's folders from the bottom up: common pieces (settings, prompts, texts, the
# single-instance lock, resources), records on disk, book engines, the service connection, the windows'
# parts, and the shell that puts the windows together. The updater and the hand-off program take only
# what they need of the reader's lower folders; the forms host only the forms runtime.
set(program_libraries Folvex Fetchwell BaseLibHtml)
set(uses_readerCommon Platform)
set(uses_readerData readerCommon ${program_libraries})
set(uses_readerEngine readerData ${program_libraries})
set(uses_readerNet readerData ${program_libraries})
set(uses_readerView readerEngine readerNet)
set(uses_readerShell readerView)
set(uses_update readerView readerNet Platform)
set(uses_Quilfer readerNet)
set(uses_Korvand ${program_libraries})
set(uses_service update Folvex)
set(uses_forms-host BaseLibHtml)

set(layers Platform VBScript Quor
    BaseLibClass BaseLibCore BaseLibXml BaseLibHttp BaseLibDatabase BaseLibScript BaseLib
    BaseLibPage BaseLibHtmlCtrl BaseLibFormControls BaseLibClientProgram BaseLibParser BaseLibHtml
    EBookLib Folvex Fetchwell Downloader
    readerCommon readerData readerEngine readerNet readerView readerShell update Quilfer Korvand service forms-host)

# BaseLib's folders by library: every file of a folder belongs to the folder's library.
set(baselib_folders_BaseLibClass BaseClass)
set(baselib_folders_BaseLibCore Core)
set(baselib_folders_BaseLibXml Xml)
set(baselib_folders_BaseLibHttp HttpClient HttpClient/HttpSocket)
set(baselib_folders_BaseLibDatabase Database)
set(baselib_folders_BaseLibScript script)
set(baselib_libraries BaseLibClass BaseLibCore BaseLibXml BaseLibHttp BaseLibDatabase BaseLibScript)

# The library among the libraries whose folders (<kind>_folders_<library>) hold the folder, else empty.
function(library_holding folder kind libraries result)
    set(found "")
    foreach(library ${libraries})
        if(folder IN_LIST ${kind}_folders_${library})
            set(found ${library})
            break()
        endif()
    endforeach()
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

# The layer of a path relative to the checkout, empty when no layer holds it.
function(layer_of path result)
    string(REGEX REPLACE "\\.[^./]*$" "" stem "${path}")
    get_filename_component(path_folder "${path}" DIRECTORY)
    library_holding("${path_folder}" page "${page_libraries}" layer)
    if(layer)
        # A folder of the page side.
    elseif(path MATCHES "^BaseLib/")
        string(REGEX REPLACE "^BaseLib/" "" inside "${stem}")
        get_filename_component(folder "${inside}" DIRECTORY)
        library_holding("${folder}" baselib "${baselib_libraries}" layer)
        if(NOT layer)
            set(layer BaseLib)
        endif()
    elseif(path MATCHES "^(Platform|VBScript|Quor|EBookLib|Folvex|Fetchwell|Downloader|update|Quilfer|Korvand|service|forms-host)/")
        set(layer ${CMAKE_MATCH_1})
    elseif(path MATCHES "^reader/(common|data|engine|net|view)/")
        string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 first)
        string(TOUPPER "${first}" first)
        string(SUBSTRING "${CMAKE_MATCH_1}" 1 -1 rest)
        set(layer reader${first}${rest})
    elseif(path MATCHES "^reader/")
        # The shell folder, and the program's own files beside the folders.
        set(layer readerShell)
    endif()
    set(${result} "${layer}" PARENT_SCOPE)
endfunction()

# Everything each layer may use: itself and what its row names, followed down the rows.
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
