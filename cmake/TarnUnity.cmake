# tarn_unity_build(<target>... [BATCH <n>])
#
# Compiles a target's C++ sources in batches: up to <n> sources of one folder are
# included into one generated source and compiled together, so the heavy rviz, Qt, Ogre and
# ROS headers they share are read once per batch instead of once per source. Batches never
# mix folders; names local to a source file (an anonymous namespace, `static`) must therefore
# be unique within their folder. Sources outside the source tree (generated ones) compile
# alone. TARN_UNITY_BUILD=OFF compiles every source alone (one source per compiler run, for
# the quickest rebuild after an edit).
option(TARN_UNITY_BUILD "Compile the packages' sources in batches of one folder" ON)
set(TARN_UNITY_BATCH 8 CACHE STRING "Sources per batch of a folder")

function(tarn_unity_build)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT TARN_UNITY_BUILD)
    return()
  endif()
  if(NOT U_BATCH)
    set(U_BATCH ${TARN_UNITY_BATCH})
  endif()
  foreach(_target ${U_UNPARSED_ARGUMENTS})
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_base ${_target} SOURCE_DIR)
    set(_folders)
    foreach(_source ${_sources})
      if(NOT _source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_base})
      if(_path MATCHES "^${CMAKE_BINARY_DIR}/")
        continue()
      endif()
      get_filename_component(_folder ${_path} DIRECTORY)
      string(MD5 _key ${_folder})
      string(SUBSTRING ${_key} 0 8 _key)
      if(NOT _key IN_LIST _folders)
        list(APPEND _folders ${_key})
        set(_count_${_key} 0)
      endif()
      math(EXPR _batch "${_count_${_key}} / ${U_BATCH}")
      math(EXPR _count_${_key} "${_count_${_key}} + 1")
      get_filename_component(_leaf ${_folder} NAME)
      set_property(SOURCE ${_path} TARGET_DIRECTORY ${_target} PROPERTY UNITY_GROUP "${_leaf}_${_key}_${_batch}")
    endforeach()
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()
