# Find in files, custom tools and plug-ins, the manuals list and the command
# channel, in the real main window.
find_package(Qt6 REQUIRED COMPONENTS Test)
kestrune_test(findFilesDlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/findFilesDlg_test.cpp
  LIBS window Qt6::Test)

# A plug-in that calls back into the IDE through its C interface; the test
# programs export that interface as the IDE does.
add_library(kestrune_tool_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/data/plugin/toolPlugin.cpp)
target_include_directories(kestrune_tool_plugin PRIVATE ${CMAKE_SOURCE_DIR}/src)
find_package(Threads REQUIRED)
target_link_libraries(kestrune_tool_plugin PRIVATE Threads::Threads)
function(kestrune_plugin_host name)
  add_dependencies(${name} kestrune_tool_plugin kestrune_test_plugin_nogo)
  target_link_options(${name} PRIVATE "LINKER:--dynamic-list=${KESTRUNE_PLUGIN_EXPORTS}")
  target_compile_definitions(${name} PRIVATE
    TOOL_PLUGIN="$<TARGET_FILE:kestrune_tool_plugin>"
    NOGO_PLUGIN="$<TARGET_FILE:kestrune_test_plugin_nogo>")
endfunction()

kestrune_test(customTools_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/customTools_test.cpp
  LIBS window Qt6::Test)
kestrune_plugin_host(customTools_test)
kestrune_test(commandChannel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layouts/commandChannel_test.cpp
  LIBS window Qt6::Test)
kestrune_plugin_host(commandChannel_test)
kestrune_test(customDlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/customDlg_test.cpp
  LIBS window Qt6::Test)
kestrune_plugin_host(customDlg_test)
kestrune_test(manualDlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs/manualDlg_test.cpp
  LIBS window Qt6::Test)
