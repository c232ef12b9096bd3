# The editor element of the toolkit layer. Its test lives in a folder of its
# own so that the toolkit's glob over tests/toolkit/*.cpp does not take it.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(scintilla_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolkit/scintilla/scintilla_test.cpp
  LIBS toolkit Qt6::Test)
