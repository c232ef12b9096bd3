# Files kept and never run: what is on disk as the user's commands meet it.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actionManager_disk_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/layouts/projectPanel_desktop_test.cpp
  LIBS window Qt6::Test)
