# Finds every outside library of the suite once; targets link the imported names.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Qt targets switch AUTOMOC on for themselves.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Xml WebKit WebKitWidgets Test)

# MuPDF ships static archives only and its pkg-config file omits harfbuzz.
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
find_library(MUPDF_LIBRARY NAMES libmupdf.a REQUIRED)
find_library(MUPDF_THIRD_LIBRARY NAMES libmupdf-third.a REQUIRED)
find_library(MUJS_LIBRARY mujs REQUIRED)
find_library(GUMBO_LIBRARY gumbo REQUIRED)
find_library(JBIG2DEC_LIBRARY jbig2dec REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET freetype2 harfbuzz libopenjp2 zlib)
add_library(MuPDF::MuPDF INTERFACE IMPORTED)
target_include_directories(MuPDF::MuPDF INTERFACE ${MUPDF_INCLUDE_DIR})
# Some of the engine's calls go through bounds of ours first (Platform/mupdf, library PdfEngineBounds,
# which follows the archives that call them and is followed by the engine it calls back): JPEG 2000 decodes
# through the memory ceiling of their document, functions, Type 3 glyphs and JBIG2 decodes through limits
# of their nesting and size, since the engine recurses or loops there without a look at the page's cookie.
target_link_libraries(MuPDF::MuPDF INTERFACE
    ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY} PdfEngineBounds ${MUPDF_LIBRARY}
    -Wl,--wrap=opj_decode -Wl,--wrap=pdf_load_function -Wl,--wrap=pdf_run_glyph -Wl,--wrap=fz_render_t3_glyph
    -Wl,--wrap=fz_render_t3_glyph_pixmap -Wl,--wrap=jbig2_ctx_new_imp
    ${MUJS_LIBRARY} ${GUMBO_LIBRARY} ${JBIG2DEC_LIBRARY} JPEG::JPEG PkgConfig::MUPDF_DEPS m)

# The HTML parser that rich text is read with before it is shown or stored (MuPDF's archives need it too).
find_path(GUMBO_INCLUDE_DIR gumbo.h REQUIRED)
add_library(Gumbo::Gumbo INTERFACE IMPORTED)
target_include_directories(Gumbo::Gumbo INTERFACE ${GUMBO_INCLUDE_DIR})
target_link_libraries(Gumbo::Gumbo INTERFACE ${GUMBO_LIBRARY})

# Linearized saving goes through qpdf's library; MuPDF stays the renderer.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
# qpdf's headers ask every user to say how far it has moved off the old PointerHolder type.
set_property(TARGET PkgConfig::QPDF APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)

find_package(QuaZip-Qt5 REQUIRED)
find_package(civetweb REQUIRED)
find_package(ODBC REQUIRED)
find_package(pugixml 1.11 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Iconv REQUIRED)
find_package(Fontconfig REQUIRED)
# The keys the X server holds, asked by the hot keys; without it they go by the program's own key events.
find_package(X11)

find_package(benchmark QUIET)
