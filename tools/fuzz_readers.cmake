# Fuzz targets for the file readers besides the parser's (tools/fuzz.cmake), only with
# -DKESTRUNE_FUZZ=ON and clang:
#   CXX=clang++ cmake -S . -B build-fuzz -DKESTRUNE_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_readers
#   mkdir -p /tmp/new && build-fuzz/tools/fuzz_settings -max_total_time=600 -timeout=10 \
#     -dict=fuzz/ini.dict /tmp/new fuzz/corpus/settings
# (likewise fuzz_docstatus, fuzz_language, fuzz_project with fuzz/ini.dict, fuzz_xpm and
# fuzz_tree). Each target compiles only the sources of the reader it runs, with coverage
# and sanitizers; what those sources call beyond them (boxes, files) is answered by
# fuzz/stubs.cpp, and the linker drops the code that no reader reaches.
if(NOT KESTRUNE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KESTRUNE_FUZZ needs clang (configure with CXX=clang++)")
endif()

set(fuzz_reader_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g
                      -ffunction-sections -fdata-sections)
function(kestrune_reader_fuzz name)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/src/)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}.cpp ${CMAKE_SOURCE_DIR}/fuzz/stubs.cpp
                         ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                                           RUNTIME_OUTPUT_DIRECTORY ${KESTRUNE_TOOLS_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${fuzz_reader_flags} -O1)
  target_link_options(${name} PRIVATE ${fuzz_reader_flags} -fuse-ld=lld -Wl,--gc-sections)
  target_link_libraries(${name} PRIVATE Threads::Threads)
  add_dependencies(fuzz_readers ${name})
endfunction()

add_custom_target(fuzz_readers)
kestrune_reader_fuzz(fuzz_settings IDE.cpp global.cpp textTools.cpp)
kestrune_reader_fuzz(fuzz_docstatus IDE.cpp global.cpp textTools.cpp)
kestrune_reader_fuzz(fuzz_language IDE.cpp global.cpp textTools.cpp)
kestrune_reader_fuzz(fuzz_project project.cpp global.cpp textTools.cpp)
kestrune_reader_fuzz(fuzz_xpm images/xpm.cpp global.cpp)
kestrune_reader_fuzz(fuzz_tree parser/_parser.cpp parser/ast.cpp parser/token.cpp)
