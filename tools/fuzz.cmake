# Fuzz target for the D scanner and parser, only with -DKESTRUNE_FUZZ=ON and clang:
#   CXX=clang++ cmake -S . -B build-fuzz -DKESTRUNE_FUZZ=ON && cmake --build build-fuzz --target fuzz_parser
#   mkdir -p /tmp/fuzz-new && build-fuzz/tools/fuzz_parser -dict=fuzz/d.dict -max_len=8192 \
#     -max_total_time=600 -timeout=10 /tmp/fuzz-new fuzz/corpus
# (new inputs go to the first folder; druntime folders make good extra seeds).
# The engine's sources are compiled into the target with coverage and sanitizers, so the
# normal libraries stay as they are.
if(NOT KESTRUNE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KESTRUNE_FUZZ needs clang (configure with CXX=clang++)")
endif()

get_target_property(engine_sources engine SOURCES)
get_target_property(engine_dir engine SOURCE_DIR)
set(fuzz_engine_sources)
foreach(s IN LISTS engine_sources)
  if(IS_ABSOLUTE ${s})
    list(APPEND fuzz_engine_sources ${s})
  else()
    list(APPEND fuzz_engine_sources ${engine_dir}/${s})
  endif()
endforeach()

set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g)
add_executable(fuzz_parser ${CMAKE_SOURCE_DIR}/fuzz/fuzz_parser.cpp ${fuzz_engine_sources})
target_include_directories(fuzz_parser PRIVATE ${engine_dir})
target_compile_options(fuzz_parser PRIVATE ${fuzz_flags} -O1)
target_link_options(fuzz_parser PRIVATE ${fuzz_flags})
# What the engine uses of the platform (its UTF-8 writer) comes uninstrumented.
target_link_libraries(fuzz_parser PRIVATE platform Threads::Threads)
set_target_properties(fuzz_parser PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTRUNE_TOOLS_DIR})
