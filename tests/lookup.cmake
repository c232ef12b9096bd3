# Tests of completion: imports on disk, lookups, word chains and completion texts.
set(lookup_test_sources)
foreach(t autocompletion imports lookup)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/parser/${t}_test.cpp)
    list(APPEND lookup_test_sources ${CMAKE_CURRENT_LIST_DIR}/parser/${t}_test.cpp)
  endif()
endforeach()
if(lookup_test_sources)
  kestrune_test(lookup_tests SOURCES ${lookup_test_sources} LIBS engine)
endif()
# The caret readers on a real editor control with the D lexer.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/parser/caret_test.cpp)
  kestrune_test(caret_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser/caret_test.cpp
    LIBS engine QScintilla::QScintilla Qt6::Widgets)
endif()
