# The outline panel, its parse-tree cache operations and live re-parsing.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(outline_live_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/live_test.cpp
  LIBS engine)
kestrune_test(outline_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/outlinePanel_test.cpp
  LIBS window Qt6::Test)
