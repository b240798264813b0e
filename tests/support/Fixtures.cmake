# Programs that make test fixtures; they land in the program folder beside the programs under test.

# qvbf-make: writes QVBF books through the library's own writer (from a JSON description, or synthetic).
if(TARGET EBookLib)
    add_executable(qvbf-make QvbfMake.cpp)
    target_link_libraries(qvbf-make PRIVATE EBookLib Qt5::Core)
    set_target_properties(qvbf-make PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROGRAM_FOLDER})
endif()
