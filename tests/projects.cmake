# Projects: the project record and file, the project tree panel and its actions.
find_package(Qt6 COMPONENTS Test REQUIRED)
kestrune_test(project_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/project_test.cpp
  LIBS window)
kestrune_test(projectPanel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/projectPanel_test.cpp
  LIBS window Qt6::Test)
