# kestrune-tree FILE...: the engine's syntax tree of D sources in the tree text form.
add_executable(kestrune-tree ${CMAKE_CURRENT_LIST_DIR}/kestrune-tree.cpp)
target_link_libraries(kestrune-tree PRIVATE engine)
set_target_properties(kestrune-tree PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRUNE_TOOLS_DIR})
