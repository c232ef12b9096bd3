# The status bar and the tool bar in the real main window, headless.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(statusBar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/statusBar_test.cpp
  LIBS window Qt6::Test)
kestrune_test(toolbar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/toolbar_test.cpp
  LIBS window Qt6::Test)
