# The editor as people type in it: its events and keys, the editing, search,
# view and format commands, and the main window's shortcuts and key hooks, on
# the real main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(editor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editorKeys_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/editorEvents_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/editCommands_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/viewCommands_test.cpp
  LIBS window Qt6::Test)
