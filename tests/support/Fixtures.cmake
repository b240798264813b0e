# Programs that make book fixtures for tests, benchmarks and demonstrations; they land in the program
# folder beside the libraries and are built with or without the tests.

# qvbf-make: writes QVBF books through the library's own writer (from a JSON description, or synthetic).
if(TARGET EBookLib)
    add_executable(qvbf-make ${CMAKE_CURRENT_LIST_DIR}/QvbfMake.cpp)
    target_link_libraries(qvbf-make PRIVATE EBookLib Qt5::Core)
    set_target_properties(qvbf-make PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROGRAM_FOLDER})
endif()
