# The debugger panel: reply texts, the panel's views, and sessions with the
# real gdb on programs built by ldc2 in the test set-up.
find_package(Qt6 COMPONENTS Test REQUIRED)
kestrune_test(debugger_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/gdbReplies_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/layouts/debugger_test.cpp
  LIBS window Qt6::Test)
