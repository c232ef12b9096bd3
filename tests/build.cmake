# Compile, build and run: the command runner, the output panel, the compiler
# command lines and workers with the real compilers.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
  LIBS core)
