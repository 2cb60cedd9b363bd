# The camera vision display under the sanitizers (included by CMakeLists.txt here): separate,
# instrumented static builds of its sources, each with the rviz test host and the HEVC
# test-stream generator, for the test programs linked against them.
set(_vision_test_host ${TARN_TEST_SUPPORT_DIR}/rviz_test_host.cpp ${TARN_TEST_SUPPORT_DIR}/hevc_test_stream.cpp
    ${TARN_TEST_SUPPORT_DIR}/tarnview_test_resources.qrc)
set(_vision_libs tarn_common ${catkin_LIBRARIES} Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Svg Qt5::Test
    PkgConfig::FFMPEG ${OpenCV_LIBS} ${SAFEC_LIBRARY})

# The display's teardown under AddressSanitizer: all its sources (with the few UI kit and
# plug-in helper sources they call) and one test program that plays four items of a display
# and destroys it. The allocations of the uninstrumented libraries are still watched by the
# sanitizer's allocator and leak check; the LSan suppressions name the leaks that come from
# their own process-wide state.
file(GLOB_RECURSE _vision_asan_sources CONFIGURE_DEPENDS ${_qbx_vision}/*.cpp ${_qbx_vision}/*.h)
# What the wall, its bar and dialogs use of the UI kit and of the common view layer.
set(_ui_kit button combo_box combo_box_with_verification icon_label label line_edit line_edit_with_warn_label
    loading_indicator primary_button scroll_bar secondary_button style_sheet_resource tool_tip warn_label)
foreach(_k ${_ui_kit})
  list(APPEND _vision_asan_sources ${_plugin}/src/ui_kit/${_k}.cpp ${_plugin}/src/ui_kit/${_k}.h)
endforeach()
list(APPEND _vision_asan_sources ${_plugin}/src/ui_kit/content_verification.h)
set(_view ${_plugin}/../common/view/src)
tarn_add_sanitized_library(tarnview_vision_asan SANITIZER address
  SOURCES ${_vision_asan_sources} ${_vision_test_host}
          ${_view}/cpu_usage_handler.cpp ${_view}/ffmpeg_wrapper.cpp ${_view}/file_handler_module.cpp
          ${_view}/plugin_helpers.cpp ${_view}/receive_check.cpp ${_view}/set_qss.cpp ${_plugin}/resources/video_wall.qrc
  LIBS ${_vision_libs}
  DEPENDS ${_msgs})
tarn_add_sanitized_test(plugin_vision_display_asan_test SANITIZER address LEAK_CHECK
  SOURCES vision_display_asan_test.cpp
  LIBS tarnview_vision_asan
  ROS DISPLAY TIMEOUT 600)

# The pipeline's hand-off tests once more under ThreadSanitizer: the node, renderer and
# pipeline tests linked against the vision sources they reach through their includes (the
# pipeline's nodes, overlay drawing, texture and renderer with what they call); the rest of the
# display (its wall, bar and dialogs) is no part of the hand-off.
set(_vision_tsan_tests vision_node_sync_test vision_render_image_test vision_render_pipeline_test)
set(_vision_tsan_test_files)
foreach(_n ${_vision_tsan_tests})
  list(APPEND _vision_tsan_test_files ${_plugin}/test/${_n}.cpp)
endforeach()
tarn_reached_sources(_vision_tsan_sources
                     INCLUDE_DIRS ${_plugin}/src ${_plugin}/../common/view/include ${TARN_TEST_SUPPORT_INCLUDE_DIR}
                     FILES ${_vision_tsan_test_files})
# The test host and the test streams come with the library itself.
list(FILTER _vision_tsan_sources EXCLUDE REGEX "/test/")
tarn_add_sanitized_library(tarnview_vision_tsan SANITIZER thread
  SOURCES ${_vision_tsan_sources} ${_vision_test_host}
  LIBS ${_vision_libs}
  DEPENDS ${_msgs})
# The node test's fault case makes the overlay allocation fail on purpose; the sanitizer's
# allocator ends the process there instead of throwing std::bad_alloc, so that one case runs
# in the ordinary build only.
tarn_add_sanitized_test(plugin_vision_node_sync_test_tsan SANITIZER thread
  SOURCES ${_plugin}/test/vision_node_sync_test.cpp
  LIBS tarnview_vision_tsan
  ENV "GTEST_FILTER=-IppNodeThread.AFaultWhileDrawingIsLoggedAndTheNodeGoesOn"
  ROS DISPLAY TIMEOUT 600)
foreach(_n vision_render_image_test vision_render_pipeline_test)
  tarn_add_sanitized_test(plugin_${_n}_tsan SANITIZER thread
    SOURCES ${_plugin}/test/${_n}.cpp
    LIBS tarnview_vision_tsan
    ROS DISPLAY TIMEOUT 600)
endforeach()
