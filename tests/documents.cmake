# Documents: the editor control and its configuration, the two tab
# containers, opening, saving and closing, in the real main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(documents_scintilla_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scintilla_test.cpp
  LIBS window Qt6::Test)
kestrune_test(documents_tabs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/tabDocument_test.cpp
  LIBS window Qt6::Test)
kestrune_test(documents_actions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actionManager_documents_test.cpp
  LIBS window Qt6::Test)
