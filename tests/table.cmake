# The table widget and the colour templates.
find_package(Qt6 COMPONENTS Test REQUIRED)
# The table stands on the toolkit alone; built from its source, the test
# needs none of the window's other modules.
kestrune_test(table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/table_test.cpp
          ${CMAKE_SOURCE_DIR}/src/layouts/table.cpp
  LIBS toolkit Qt6::Test)
kestrune_test(colorTemplates_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/colorTemplates_test.cpp
  LIBS core documents prefs)
