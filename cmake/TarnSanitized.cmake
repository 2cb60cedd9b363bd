# Sanitizer builds of our sources for the test programs: one place for the sanitizers' compile
# and link flags, their optimisation level, and the options and suppression files their test
# runs get.
#
# tarn_add_sanitized_test(<name> SANITIZER <address|address,undefined|thread>
#                         SOURCES <source>... [LIBS <lib>...] [DEPENDS <target>...]
#                         [ENV VAR=value...] [LEAK_CHECK] [ROS] [DISPLAY] [TIMEOUT s])
#
#   A test program (see tarn_add_test) whose sources, its own *_test.cpp files and our sources
#   under test, are compiled with the sanitizer at TARN_SANITIZED_COMPILE_OPTIONS (the sources
#   under test in batches of one folder).
#   LIBS may name a tarn_add_sanitized_library of the same sanitizer. The libraries it links
#   besides (rviz, Qt, Ogre, FFmpeg, roscpp) stay the system's uninstrumented ones. The run gets
#   the sanitizer's options: under AddressSanitizer no leak check unless LEAK_CHECK (then with
#   TARN_LSAN_SUPPRESSIONS), under ThreadSanitizer TARN_TSAN_SUPPRESSIONS; a report ends the
#   test with a failure. Nothing is made when the compiler cannot build and link with the
#   sanitizer (a status message says so).
#
# tarn_add_sanitized_library(<target> SANITIZER <...> SOURCES <source>... [LIBS <lib>...]
#                            [DEPENDS <target>...] [OBJECT])
#
#   One instrumented compile of sources that several sanitized test programs link: a static
#   library, or an object library (OBJECT) whose objects are all linked into each program (Qt
#   resources register themselves from their objects' static initialisers).
#
# Both take their include directories from the directory that calls them.
include(CheckCXXSourceCompiles)

# The suppressions of reports that come from inside the uninstrumented system libraries (each
# entry says why it is not ours).
set(TARN_TSAN_SUPPRESSIONS ${TARN_SOURCE_ROOT}/plugin/test/sanitized/tsan_suppressions.txt)
set(TARN_LSAN_SUPPRESSIONS ${TARN_SOURCE_ROOT}/plugin/test/sanitized/lsan_suppressions.txt)

# _tarn_sanitizer_flags(<sanitizer> <target> <compile flags out> <link flags out>): the flags of
# a sanitizer (a comma-separated list), or nothing (and a status message that <target> is not
# built) when the compiler cannot build with it.
function(_tarn_sanitizer_flags sanitizer target compile_out link_out)
  string(MAKE_C_IDENTIFIER "TARN_${sanitizer}_SANITIZER_WORKS" works)
  string(TOUPPER ${works} works)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=${sanitizer})
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=${sanitizer})
  check_cxx_source_compiles("#include <thread>\nint main() { std::thread t([] {}); t.join(); return 0; }" ${works})
  if(NOT ${works})
    message(STATUS "The compiler cannot build with -fsanitize=${sanitizer}: ${target} is not built")
    set(${compile_out} "" PARENT_SCOPE)
    set(${link_out} "" PARENT_SCOPE)
    return()
  endif()
  set(_compile -fsanitize=${sanitizer} -fno-omit-frame-pointer)
  if(sanitizer MATCHES "undefined")
    # Undefined behaviour ends the program with its report, as the other sanitizers' errors do.
    list(APPEND _compile -fno-sanitize-recover=undefined)
  endif()
  # The sanitized build's optimisation and debug level come last.
  set(${compile_out} ${_compile} ${TARN_SANITIZED_COMPILE_OPTIONS} PARENT_SCOPE)
  set(${link_out} -fsanitize=${sanitizer} PARENT_SCOPE)
endfunction()

function(tarn_add_sanitized_library target)
  cmake_parse_arguments(S "OBJECT" "SANITIZER" "SOURCES;LIBS;DEPENDS" ${ARGN})
  _tarn_sanitizer_flags(${S_SANITIZER} ${target} _compile _link)
  if(NOT _compile)
    return()
  endif()
  if(S_OBJECT)
    add_library(${target} OBJECT ${S_SOURCES})
  else()
    add_library(${target} STATIC ${S_SOURCES})
  endif()
  tarn_unity_build(${target})
  target_compile_options(${target} PRIVATE ${_compile})
  target_link_options(${target} INTERFACE ${_link})
  target_link_libraries(${target} PUBLIC ${S_LIBS})
  if(S_DEPENDS)
    add_dependencies(${target} ${S_DEPENDS})
  endif()
endfunction()

function(tarn_add_sanitized_test name)
  cmake_parse_arguments(S "LEAK_CHECK;ROS;DISPLAY" "SANITIZER;TIMEOUT" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
  _tarn_sanitizer_flags(${S_SANITIZER} ${name} _compile _link)
  if(NOT _compile)
    return()
  endif()
  set(_env)
  if(S_SANITIZER MATCHES "address")
    if(S_LEAK_CHECK)
      list(APPEND _env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
                       "LSAN_OPTIONS=suppressions=${TARN_LSAN_SUPPRESSIONS}:print_suppressions=1")
    else()
      list(APPEND _env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0")
    endif()
  endif()
  if(S_SANITIZER MATCHES "thread")
    # A report fails the test through ThreadSanitizer's exit code (66) when the program ends.
    list(APPEND _env "TSAN_OPTIONS=suppressions=${TARN_TSAN_SUPPRESSIONS} second_deadlock_stack=1 history_size=4")
  endif()
  set(_flags)
  foreach(_flag ROS DISPLAY)
    if(S_${_flag})
      list(APPEND _flags ${_flag})
    endif()
  endforeach()
  if(S_TIMEOUT)
    list(APPEND _flags TIMEOUT ${S_TIMEOUT})
  endif()
  tarn_add_test(${name} SOURCES ${S_SOURCES} LIBS ${S_LIBS} ENV ${_env} ${S_ENV} ${_flags})
  # The program's own test files compile alone (a fixture in an anonymous namespace warns when
  # its file is included into a batch); the sources under test are batched.
  foreach(_source ${S_SOURCES})
    if(_source MATCHES "_test\\.cpp$")
      set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  tarn_unity_build(${name})
  # After tarn_add_test's test-code options, so that the sanitized level wins.
  target_compile_options(${name} PRIVATE ${_compile})
  target_link_options(${name} PRIVATE ${_link})
  if(S_DEPENDS)
    add_dependencies(${name} ${S_DEPENDS})
  endif()
endfunction()
