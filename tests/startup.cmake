# Platform services, shared utilities, start-up and shut-down.
kestrune_test(platform_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/process_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/platform/shellOpen_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/platform/sharedLibrary_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/platform/paths_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/platform/singleInstance_test.cpp
  LIBS platform)
kestrune_test(tools_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_test.cpp
  LIBS core)
kestrune_test(main_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_test.cpp
  LIBS window)
# The hand-over test starts the real program as the second instance.
add_dependencies(main_test kestrune)
