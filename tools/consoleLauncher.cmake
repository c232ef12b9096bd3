# consoleLauncher: runs a program in a terminal window for the IDE's run
# command and the custom tools; shipped beside the program.
add_executable(consoleLauncher ${CMAKE_CURRENT_LIST_DIR}/consoleLauncher.cpp)
set_target_properties(consoleLauncher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRUNE_APP_DIR})
if(TARGET kestrune)
  add_dependencies(kestrune consoleLauncher)
endif()
