# Completion for a file opened alone, with the compiler's own druntime and Phobos.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(completion_alone_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/completionAlone_test.cpp
  LIBS window Qt6::Test)
# What compile, build and run report, and what started programs inherit.
kestrune_test(executer_results_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/executer_results_test.cpp
  LIBS window Qt6::Test)
# The end of the program while what it started still runs.
kestrune_test(main_exit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_exit_test.cpp
  LIBS window Qt6::Test)
# Debug runs from the Build menu with the default settings and the real gdb.
kestrune_test(debugger_run_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/debuggerRun_test.cpp
  LIBS window Qt6::Test)
# Real message boxes from the keyboard; the size and place of dialogs.
kestrune_test(boxesAndDialogs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/boxesAndDialogs_test.cpp
  LIBS window Qt6::Test)
# The tabs' menu, image toggles, recent files after a drop, recent project titles.
kestrune_test(menusAndTabs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menusAndTabs_test.cpp
  LIBS window Qt6::Test)
