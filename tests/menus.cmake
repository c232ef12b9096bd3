# The main menu, the custom menu bar and the File commands, in the real main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(customMenu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/customMenu_test.cpp
  LIBS window Qt6::Test)
kestrune_test(menu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_test.cpp
  LIBS window Qt6::Test)
