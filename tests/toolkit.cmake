# Toolkit layer tests: real widgets, headless.
find_package(Qt6 COMPONENTS Test REQUIRED)
file(GLOB toolkit_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/toolkit/*.cpp)
if(toolkit_test_sources)
  kestrune_test(toolkit_test SOURCES ${toolkit_test_sources} LIBS toolkit Qt6::Test)
endif()
