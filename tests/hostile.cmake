# Hostile and oversized input: value limits of the file readers, the recent
# lists, and the program run on such files.
kestrune_test(limits_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/limits_test.cpp
  LIBS core documents projects)
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(lossyBytes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lossyBytes_test.cpp
  LIBS window Qt6::Test)
kestrune_test(hostileWindow_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostileWindow_test.cpp
  LIBS window Qt6::Test)
