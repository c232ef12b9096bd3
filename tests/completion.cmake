# Completion in the running editor: triggers, workers and timer, call tips, show type and
# go to definition, in the real main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(completion_editor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/completionEditor_test.cpp
  LIBS window Qt6::Test)
