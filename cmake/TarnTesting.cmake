# tarn_add_test(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...] [ROS] [DISPLAY] [SSHD] [TIMEOUT s])
#
# Builds a GoogleTest program and registers it with CTest behind tools/test_env.sh,
# which gives it a private roscore on a free loopback port (ROS) and/or a private
# Xvfb display (DISPLAY) and/or a private OpenSSH server on 127.0.0.1 (SSHD, root only;
# see tools/test_env.sh), and stops them again whatever way the test ends.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# Code that only the tests run is compiled with less optimisation and line tables only: a
# failure, a sanitizer report or a backtrace still names file and line. The test programs and
# their support libraries, whose work is in the libraries they call, are not optimised (a
# quarter less compiler time than -O1); the sanitizer copies of our sources, which do the work
# under test, keep -O1. The deliverables (`tarn`, `libtarnview`) and the benchmarks keep the
# build type's flags. Empty lists keep the build type's flags for the tests as well (for
# stepping through a test in a debugger, say).
set(TARN_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING "Compile options of test programs and test support")
option(TARN_TEST_PCH "Precompile the heavy headers the test programs share" ON)
set(TARN_SANITIZED_COMPILE_OPTIONS "-O1;-g1" CACHE STRING "Compile options of the sanitizer builds of our sources")

# tarn_test_compile_options(<target>...): the test code's compile options (above) for targets.
function(tarn_test_compile_options)
  foreach(_target ${ARGN})
    target_compile_options(${_target} PRIVATE ${TARN_TEST_COMPILE_OPTIONS})
  endforeach()
endfunction()

# tarn_sanitized_compile_options(<target>...): the sanitizer copies' compile options (above),
# after the sanitizer flags the target sets itself.
function(tarn_sanitized_compile_options)
  foreach(_target ${ARGN})
    target_compile_options(${_target} PRIVATE ${TARN_SANITIZED_COMPILE_OPTIONS})
  endforeach()
endfunction()

# Test support lives in one folder, common/test/support/, and is included as "support/<file>.h"
# (the folder's parent is the include directory). The folder makes three libraries:
#   tarn_test_support         the data server's protocol client and process runner, the body
#                             builder, the log capture and the ROS waits, with the header-only
#                             helpers (child processes, the `tarn` fixture, perception and relay
#                             bodies); roscpp and GoogleTest only, so the common, server and
#                             plug-in tests and the benchmarks all link it (made in common/);
#   tarn_server_test_support  the converter harness on the server library (made in server/);
#   tarnview_test_support     every other source of the folder: the rviz test host, screenshots,
#                             HEVC test streams, display and panel helpers on the plug-in
#                             library (made in plugin/).
set(TARN_TEST_SUPPORT_INCLUDE_DIR ${TARN_SOURCE_ROOT}/common/test)
set(TARN_TEST_SUPPORT_DIR ${TARN_TEST_SUPPORT_INCLUDE_DIR}/support)
set(TARN_TEST_SUPPORT_SOURCES body_builder.cpp log_capture.cpp ros_wait.cpp tarn_process.cpp test_client.cpp)
set(TARN_SERVER_TEST_SUPPORT_SOURCES converter_support.cpp)
list(TRANSFORM TARN_TEST_SUPPORT_SOURCES PREPEND ${TARN_TEST_SUPPORT_DIR}/)
list(TRANSFORM TARN_SERVER_TEST_SUPPORT_SOURCES PREPEND ${TARN_TEST_SUPPORT_DIR}/)
file(GLOB TARNVIEW_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS
  ${TARN_TEST_SUPPORT_DIR}/*.cpp ${TARN_TEST_SUPPORT_DIR}/*.qrc)
list(REMOVE_ITEM TARNVIEW_TEST_SUPPORT_SOURCES ${TARN_TEST_SUPPORT_SOURCES} ${TARN_SERVER_TEST_SUPPORT_SOURCES})

# tarn_automoc_only_if_needed(<target> <source>...): AUTOMOC off for a target none of whose
# sources (nor the header beside each source, which moc would scan) declares a Qt meta-object.
# Most test programs have none: their automoc step and its (empty) generated source, which
# would still load the test programs' precompiled header, are then skipped.
function(tarn_automoc_only_if_needed target)
  get_target_property(_automoc ${target} AUTOMOC)
  if(NOT _automoc)
    return()
  endif()
  foreach(_source ${ARGN})
    get_filename_component(_path ${_source} ABSOLUTE)
    get_filename_component(_dir ${_path} DIRECTORY)
    get_filename_component(_stem ${_path} NAME_WE)
    foreach(_file ${_path} ${_dir}/${_stem}.h)
      if(EXISTS ${_file})
        file(STRINGS ${_file} _meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(_meta)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# _tarn_register_test(<name> <command>...): registers <command> as the test <name> behind
# tools/test_env.sh, with the harness options, time-out and environment that the calling
# function parsed into T_ROS, T_DISPLAY, T_SSHD, T_TIMEOUT and T_ENV.
function(_tarn_register_test name)
  set(flags)
  if(T_ROS)
    list(APPEND flags --ros)
  endif()
  if(T_DISPLAY)
    list(APPEND flags --display)
  endif()
  if(T_SSHD)
    list(APPEND flags --sshd)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${TARN_SOURCE_ROOT}/tools/test_env.sh ${flags} -- ${ARGN})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TARN_DEVEL_SETUP=${CATKIN_DEVEL_PREFIX}/setup.bash;TARN_SOURCE_ROOT=${TARN_SOURCE_ROOT};${T_ENV}")
endfunction()

function(tarn_add_test name)
  cmake_parse_arguments(T "ROS;DISPLAY;SSHD" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tarn_automoc_only_if_needed(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  tarn_test_compile_options(${name})
  _tarn_register_test(${name} $<TARGET_FILE:${name}>)
endfunction()

# tarn_add_script_test(<name> SCRIPT <file> [ENV VAR=value ...] [ROS] [DISPLAY] [SSHD] [TIMEOUT s])
#
# Registers a bash script as a test in the same harness as tarn_add_test (nothing to build).
function(tarn_add_script_test name)
  cmake_parse_arguments(T "ROS;DISPLAY;SSHD" "TIMEOUT;SCRIPT" "ENV" ${ARGN})
  _tarn_register_test(${name} /bin/bash ${T_SCRIPT})
endfunction()

# tarn_reached_sources(<out> INCLUDE_DIRS <dir>... FILES <file>...)
#
# The sources a test program reaches from its own files: every header they include by a
# quoted name (found beside the including file or in INCLUDE_DIRS), the source file of the
# same name beside that header (or in the src/ beside an include/ tree), and so on through
# those sources' own includes. A sanitizer build of just these compiles what its tests call
# instead of a whole subsystem. The files read are configure dependencies, so a new include
# reaches the list at the next build.
function(tarn_reached_sources out)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS;FILES" ${ARGN})
  set(_todo ${R_FILES})
  set(_seen)
  set(_sources)
  while(_todo)
    list(POP_FRONT _todo _file)
    if(_file IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_file})
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    get_filename_component(_here ${_file} DIRECTORY)
    foreach(_line ${_lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" _name "${_line}")
      set(_header)
      foreach(_dir ${_here} ${R_INCLUDE_DIRS})
        if(EXISTS ${_dir}/${_name})
          get_filename_component(_header ${_dir}/${_name} REALPATH)
          break()
        endif()
      endforeach()
      if(NOT _header)
        continue()
      endif()
      list(APPEND _todo ${_header})
      get_filename_component(_dir ${_header} DIRECTORY)
      get_filename_component(_stem ${_header} NAME_WE)
      string(REGEX REPLACE "/include(/.*)?$" "/src" _src_dir ${_dir})
      foreach(_candidate ${_dir}/${_stem}.cpp ${_src_dir}/${_stem}.cpp)
        if(EXISTS ${_candidate} AND NOT _candidate IN_LIST _sources)
          list(APPEND _sources ${_candidate})
          list(APPEND _todo ${_candidate})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_seen})
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()
