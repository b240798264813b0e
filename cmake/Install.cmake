# Installing the suite: the programs, libraries and shipped files go into one program folder,
# lib/library-reader-suite under the prefix (the programs find their libraries and files beside
# themselves), with links in bin, a desktop entry and an icon for the reader, and a desktop entry for the
# hand-off program that declares it the handler of "qvreader:" links. `cpack -G DEB` in a release build
# makes a Debian package of the same tree, with its library dependencies found by dpkg-shlibdeps; the
# desktop-file-utils trigger on the applications folder registers the handler on installation.

include(GNUInstallDirs)
set(SUITE_PROGRAM_FOLDER ${CMAKE_INSTALL_LIBDIR}/library-reader-suite)

set(suite_programs Orlisk update Quilfer Korvand korvand-merge Downloader)
set(suite_libraries Folvex Fetchwell)
foreach(target ${suite_programs})
    if(TARGET ${target})
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN")
        install(TARGETS ${target} RUNTIME DESTINATION ${SUITE_PROGRAM_FOLDER})
    endif()
endforeach()
foreach(target ${suite_libraries})
    if(TARGET ${target})
        install(TARGETS ${target} LIBRARY DESTINATION ${SUITE_PROGRAM_FOLDER} NAMELINK_SKIP)
    endif()
endforeach()
if(TARGET OrliskWeb)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/reader/web/ DESTINATION ${SUITE_PROGRAM_FOLDER}/web)
endif()

# Links in bin for the programs a user or a web link starts.
foreach(link Orlisk:orlisk Quilfer:quilfer Korvand:korvand)
    string(REPLACE ":" ";" pair ${link})
    list(GET pair 0 target)
    list(GET pair 1 name)
    if(TARGET ${target})
        install(CODE "
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(CREATE_LINK \"../${SUITE_PROGRAM_FOLDER}/${target}\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\" SYMBOLIC)")
    endif()
endforeach()

if(TARGET Orlisk)
    configure_file(${CMAKE_SOURCE_DIR}/reader/orlisk.desktop.in ${CMAKE_BINARY_DIR}/orlisk.desktop @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/orlisk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/reader/Resources/image/logo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME orlisk.png)
endif()
if(TARGET Quilfer)
    install(FILES ${CMAKE_SOURCE_DIR}/Quilfer/quilfer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

set(CPACK_PACKAGE_NAME library-reader-suite)
set(CPACK_PACKAGE_VENDOR "TivraSoft")
set(CPACK_PACKAGE_CONTACT "TivraSoft <support@tivrasoft.invalid>")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Library e-book client suite: reader, e-book library, updater, hand-off and client loader")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs search their own folder for the libraries they load at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${SUITE_PROGRAM_FOLDER})
# Loaded at run time, not linked: the font that shows Chinese text, and the Qt platform plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libqt5gui5")
# What a desktop needs for a browser's "qvreader:" link to reach the hand-off program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, xdg-utils")
include(CPack)
