# registry-tool: a second process for the registry store tests.
add_executable(registry-tool RegistryTool.cpp)
set_target_properties(registry-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(registry-tool PRIVATE Platform)
