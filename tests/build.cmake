# Compile, build and run: the command runner, the output panel, the compiler
# command lines and workers with the real compilers.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
  LIBS core)
kestrune_test(messagePanel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/messagePanel_test.cpp
  LIBS window Qt6::Test)
kestrune_test(executer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/executer_test.cpp
  LIBS window Qt6::Test)
add_dependencies(executer_test consoleLauncher)
