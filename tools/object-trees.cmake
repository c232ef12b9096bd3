# The installed druntime: found from the D compiler's configuration the way the
# IDE finds default import folders (-I switches of ldc2.conf, DFLAGS= of
# dmd.conf, else ../import beside the compiler). Its object.d gives the shipped
# object module trees, and its folder is the corpus of the parser's tests and
# benchmark (KESTRUNE_DRUNTIME_DIR, KESTRUNE_D_COMPILER for them).
find_program(KESTRUNE_D_COMPILER NAMES ldc2 ldmd2 dmd
             DOC "D compiler whose druntime object.d is parsed at build time")
if(NOT KESTRUNE_D_COMPILER OR NOT EXISTS ${KESTRUNE_D_COMPILER})
  message(FATAL_ERROR "No D compiler (ldc2, ldmd2 or dmd on PATH, or KESTRUNE_D_COMPILER): "
                      "it is needed to find druntime's object.d for "
                      "settings/json/ObjectD2.json. Install ldc.")
endif()

function(kestrune_find_druntime out)
  file(REAL_PATH ${KESTRUNE_D_COMPILER} compiler)
  get_filename_component(bindir ${compiler} DIRECTORY)
  get_filename_component(name ${compiler} NAME)
  set(configs)
  if(name MATCHES "^ldc2|^ldmd2")
    list(APPEND configs ${bindir}/ldc2.conf ${bindir}/../etc/ldc2.conf /etc/ldc2.conf)
  else()
    list(APPEND configs ${bindir}/dmd.conf $ENV{HOME}/dmd.conf /etc/dmd.conf)
  endif()
  set(dirs)
  foreach(conf IN LISTS configs)
    if(EXISTS ${conf})
      file(READ ${conf} text)
      string(REPLACE "%%ldcbinarypath%%" "${bindir}" text "${text}")
      string(REPLACE "%@P%" "${bindir}" text "${text}")
      string(REGEX MATCHALL "-I[^\"', \t\r\n]+" switches "${text}")
      foreach(s IN LISTS switches)
        string(SUBSTRING ${s} 2 -1 d)
        list(APPEND dirs ${d})
      endforeach()
      break()
    endif()
  endforeach()
  list(APPEND dirs ${bindir}/../import)
  foreach(d IN LISTS dirs)
    if(EXISTS ${d}/object.d)
      file(REAL_PATH ${d} d)
      set(${out} ${d} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

kestrune_find_druntime(druntime_dir)
if(NOT druntime_dir)
  message(FATAL_ERROR "druntime's object.d was not found for ${KESTRUNE_D_COMPILER}: "
                      "neither the -I folders of its configuration file nor ../import "
                      "beside it hold object.d")
endif()
set(KESTRUNE_DRUNTIME_DIR ${druntime_dir} PARENT_SCOPE)
set(KESTRUNE_D_COMPILER ${KESTRUNE_D_COMPILER} PARENT_SCOPE)
message(STATUS "druntime object.d: ${druntime_dir}/object.d")

# One tree serves both files: the D1-era compilers do not exist here. Texts the
# form cannot carry (": " inside template parameter groups) are fitted first, and
# the tool writes nothing unless the text then reads back to the same bytes.
set(json_dir ${KESTRUNE_APP_DIR}/settings/json)
add_custom_command(
  OUTPUT ${json_dir}/ObjectD2.json ${json_dir}/ObjectD1.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${json_dir}
  COMMAND kestrune-tree --check --fit-texts -o ${json_dir}/ObjectD2.json ${druntime_dir}/object.d
  COMMAND ${CMAKE_COMMAND} -E copy ${json_dir}/ObjectD2.json ${json_dir}/ObjectD1.json
  DEPENDS kestrune-tree ${druntime_dir}/object.d
  COMMENT "Generating the object module trees from ${druntime_dir}/object.d"
  VERBATIM)
add_custom_target(object_trees ALL
  DEPENDS ${json_dir}/ObjectD2.json ${json_dir}/ObjectD1.json)
# The program reads them at start-up, so building it alone makes them too.
add_dependencies(kestrune object_trees)
