# A file includes only headers of its own library and of those it links.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME includesFollowLibraries
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/checkIncludes.py
          ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools/upwardIncludes.txt)

kestrune_test(windowParts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowParts_test.cpp LIBS core)
