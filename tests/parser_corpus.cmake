# The D engine over the installed druntime and Phobos (KESTRUNE_DRUNTIME_DIR, found by
# tools/object-trees.cmake), and ldc2's JSON output as a second opinion.
kestrune_test(parser_corpus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/corpus_test.cpp
  LIBS engine Qt6::Core)
target_compile_definitions(parser_corpus_test PRIVATE
  KESTRUNE_DRUNTIME_DIR="${KESTRUNE_DRUNTIME_DIR}")
# It checks what the build makes from object.d and runs the tool.
add_dependencies(parser_corpus_test object_trees kestrune-tree)

kestrune_test(parser_oracle_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/oracle_test.cpp
  LIBS engine Qt6::Core)
target_compile_definitions(parser_oracle_test PRIVATE
  KESTRUNE_DRUNTIME_DIR="${KESTRUNE_DRUNTIME_DIR}" KESTRUNE_D_COMPILER="${KESTRUNE_D_COMPILER}")
