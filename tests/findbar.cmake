# The find and replace bar on real editor documents inside the main layout.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(searchDlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/searchDlg_test.cpp
  LIBS window Qt6::Test)
