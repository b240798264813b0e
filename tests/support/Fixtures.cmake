# Programs that make book fixtures for tests, benchmarks and demonstrations; they land in the program
# folder beside the libraries and are built with or without the tests.

# qvbf-make: writes QVBF books through the library's own writer (from a JSON description, or synthetic).
if(TARGET EBookLib)
    add_executable(qvbf-make ${CMAKE_CURRENT_LIST_DIR}/QvbfMake.cpp)
    target_link_libraries(qvbf-make PRIVATE EBookLib Qt5::Core)
    set_target_properties(qvbf-make PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROGRAM_FOLDER})
endif()

# PdfBookWriter: illustrated PDF books (text, Chinese text, pictures, outline) written by hand, for tests and
# the demonstration library.
add_library(PdfBookWriter STATIC ${CMAKE_CURRENT_LIST_DIR}/PdfBookWriter.cpp)
target_include_directories(PdfBookWriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(PdfBookWriter PRIVATE ZLIB::ZLIB)

# Loopback HTTP servers for the framework's network tests.
add_library(LoopbackServers STATIC ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp)
target_include_directories(LoopbackServers PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(LoopbackServers PUBLIC Threads::Threads)

# The loopback forms server of the forms tests and the grid benchmark: server pages over an SQLite database.
if(TARGET BaseLib AND TARGET FormsProtocol)
    find_package(SQLite3 REQUIRED)
    add_library(FormsServerFixture STATIC ${CMAKE_CURRENT_LIST_DIR}/FormsServerFixture.cpp)
    target_include_directories(FormsServerFixture PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(FormsServerFixture PUBLIC BaseLib FormsProtocol LoopbackServers SQLite::SQLite3)
endif()
