# The main window's layout, built inside a real main dialog, headless.
find_package(Qt6 COMPONENTS Test REQUIRED)
kestrune_test(layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
  LIBS window Qt6::Test)
