# Compiler messages read from output lines, and the numbered notes made of them.
kestrune_test(compilerMessage_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compilerMessage_test.cpp
  LIBS projects)
