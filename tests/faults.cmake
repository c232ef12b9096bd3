# Completion for a file opened alone, with the compiler's own druntime and Phobos.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(completion_alone_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/completionAlone_test.cpp
  LIBS window Qt6::Test)
