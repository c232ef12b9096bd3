# The house: a file includes only headers of its own library and of those it links; the
# window owns panels the core holds; the wiring sets every upcall.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME includesFollowLibraries
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/checkIncludes.py
          ${CMAKE_SOURCE_DIR}/src)

kestrune_test(windowParts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowParts_test.cpp LIBS core)
kestrune_test(wiring_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/wiring_test.cpp LIBS window)
