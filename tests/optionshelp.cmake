# The compiler options help dialog and the text it shows.
kestrune_test(helpDlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/helpDlg_test.cpp
  LIBS projects)
