# The project properties and option-set dialogs, Clean and the other
# Project, Build and Options commands, and the document and project lookups.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(projectCommands_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/prjPropertyDlg_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dialogs/argOptionDlg_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_projects_test.cpp
  LIBS window Qt6::Test)
kestrune_test(documentLookups_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scintilla_lookups_test.cpp
  LIBS window Qt6::Test)
