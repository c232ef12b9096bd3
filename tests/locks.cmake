# Shared data kept with its lock, waits, and the soft assertion.
kestrune_test(locks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/guarded_test.cpp
  LIBS Threads::Threads)
target_include_directories(locks_test PRIVATE ${CMAKE_SOURCE_DIR}/src)
