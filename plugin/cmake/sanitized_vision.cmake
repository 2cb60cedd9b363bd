# tarn_sanitized_vision_library(<target> SANITIZER <address|thread> PROBE <program>
#                               FLAGS <compile flags...> SOURCES <sources...>)
#
# A separate, instrumented static build of vision sources, with the rviz test host and the
# HEVC test-stream generator, for the sanitizer test programs linked against it. rviz, Qt,
# Ogre, FFmpeg and roscpp stay the system's uninstrumented libraries. The target is made only
# when the compiler builds and links <program> with -fsanitize=<sanitizer>; the caller checks
# `if(TARGET <target>)`.
include(CheckCXXSourceCompiles)
set(_tarn_sanitized_plugin_dir ${CMAKE_CURRENT_LIST_DIR}/..)

function(tarn_sanitized_vision_library target)
  # PROBE is a list keyword: the program's semicolons split it into items, joined again here.
  cmake_parse_arguments(S "" "SANITIZER" "PROBE;FLAGS;SOURCES" ${ARGN})
  string(TOUPPER "TARN_${S_SANITIZER}_SANITIZER_WORKS" works)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=${S_SANITIZER})
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=${S_SANITIZER})
  check_cxx_source_compiles("${S_PROBE}" ${works})
  if(NOT ${works})
    return()
  endif()
  set(_plugin ${_tarn_sanitized_plugin_dir})
  add_library(${target} STATIC ${S_SOURCES}
    ${TARN_TEST_SUPPORT_DIR}/rviz_test_host.cpp
    ${TARN_TEST_SUPPORT_DIR}/hevc_test_stream.cpp
    ${TARN_TEST_SUPPORT_DIR}/tarnview_test_resources.qrc)
  tarn_unity_build(${target})
  target_include_directories(${target} PUBLIC
    ${_plugin}/src ${TARN_TEST_SUPPORT_INCLUDE_DIR} ${_plugin}/../common/view/include
    ${catkin_INCLUDE_DIRS} ${SAFEC_INCLUDE_DIR} ${OpenCV_INCLUDE_DIRS})
  # The sanitized build's optimisation and debug level come last: the test programs linked
  # against the library compile with the same.
  target_compile_options(${target} PUBLIC ${S_FLAGS} ${TARN_SANITIZED_COMPILE_OPTIONS})
  target_link_options(${target} PUBLIC -fsanitize=${S_SANITIZER})
  target_link_libraries(${target} PUBLIC
    tarn_common ${catkin_LIBRARIES} Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Svg Qt5::Test PkgConfig::FFMPEG ${OpenCV_LIBS}
    ${SAFEC_LIBRARY})
  add_dependencies(${target} custom_generate_messages_cpp tarn_msgs_generate_messages_cpp)
endfunction()
