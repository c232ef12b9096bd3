# Shared libraries and plug-ins, with three small plug-ins built here.
set(plugin_src ${CMAKE_CURRENT_LIST_DIR}/data/plugin/testPlugin.cpp)
add_library(kestrune_test_plugin SHARED ${plugin_src})
add_library(kestrune_test_plugin_norelease SHARED ${plugin_src})
target_compile_definitions(kestrune_test_plugin_norelease PRIVATE PLUGIN_NO_RELEASE)
add_library(kestrune_test_plugin_nogo SHARED ${plugin_src})
target_compile_definitions(kestrune_test_plugin_nogo PRIVATE PLUGIN_NO_GO)

kestrune_test(plugins_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_test.cpp
  LIBS core ${CMAKE_DL_LIBS})
add_dependencies(plugins_test kestrune_test_plugin kestrune_test_plugin_norelease
                 kestrune_test_plugin_nogo)
target_compile_definitions(plugins_test PRIVATE
  TEST_PLUGIN="$<TARGET_FILE:kestrune_test_plugin>"
  TEST_PLUGIN_NORELEASE="$<TARGET_FILE:kestrune_test_plugin_norelease>"
  TEST_PLUGIN_NOGO="$<TARGET_FILE:kestrune_test_plugin_nogo>")
