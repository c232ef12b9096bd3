# Built-in defaults, settings and language files, text encodings, atomic writes.
kestrune_test(global_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/global_test.cpp
  LIBS core)
kestrune_test(settings_platform_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/codepage_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/platform/fileio_test.cpp
  LIBS platform)
kestrune_test(actionManager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/actionManager_test.cpp
  LIBS core documents)
kestrune_test(IDE_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IDE_test.cpp
  LIBS core documents)
