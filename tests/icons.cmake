# Icons, image registry, dark mode and the dialog bases.
kestrune_test(images_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/images/xpm_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/images/imageData_test.cpp
  LIBS core Qt6::Gui)
kestrune_test(darkmode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/darkmode/darkmode_test.cpp LIBS core)
kestrune_test(dialogs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/baseDlg_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dialogs/singleTextDlg_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dialogs/fileDlg_test.cpp
  LIBS core)
