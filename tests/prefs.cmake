# The preferences dialog and the shortcut editor in the real main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(preferenceDlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/preferenceDlg_test.cpp
  LIBS window Qt6::Test)
