# Navigation history: Back and Forward over real documents in the main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(navcache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/navcache_test.cpp
  LIBS window Qt6::Test)
