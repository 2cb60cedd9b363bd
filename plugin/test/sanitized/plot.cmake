# The plot's data road once more under the sanitizers (included by CMakeLists.txt here), its
# sources compiled once per sanitizer with instrumentation and linked into the programs: the
# field and handler cases under AddressSanitizer and UndefinedBehaviorSanitizer, the
# subscriber's thread against the GUI thread under ThreadSanitizer.
set(_plot_sources
  ${_plugin}/src/plot_plugin/plot_global.cpp ${_plugin}/src/plot_plugin/plot_global.h
  ${_plugin}/src/plot_plugin/plot_model.cpp ${_plugin}/src/plot_plugin/plot_model.h
  ${_plugin}/src/plot_plugin/plot_data.cpp ${_plugin}/src/plot_plugin/plot_data.h
  ${_plugin}/src/plot_plugin/plot_data_handler.cpp ${_plugin}/src/plot_plugin/plot_data_handler.h
  ${_plugin}/src/plot_plugin/plot_subscriber.cpp ${_plugin}/src/plot_plugin/plot_subscriber.h
  ${_plugin}/src/plot_plugin/plot_record.cpp ${_plugin}/src/plot_plugin/plot_record.h
  ${_plugin}/src/msg_viewer_panel/data/msg_parsers.cpp
  ${_plugin}/../common/view/src/plugin_helpers.cpp ${_plugin}/../common/view/src/set_qss.cpp
  ${_plugin}/src/msg_parser/parser.cpp ${_plugin}/src/msg_parser/ros_type.cpp ${_plugin}/src/msg_parser/variant.cpp
  ${_plugin}/src/msg_parser/topic_inbox.cpp ${_plugin}/src/msg_parser/topic_inbox.h ${_plugin}/src/msg_parser/inbox_pacer.h
  ${TARN_TEST_SUPPORT_DIR}/rviz_test_host.cpp ${TARN_TEST_SUPPORT_DIR}/tarnview_test_resources.qrc)
set(_plot_libs tarn_common ${catkin_LIBRARIES} Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Test)

# The widgets with the verified edit and the style-sheet helpers they build on.
set(_widget_sources ${_plot_sources}
  ${_plugin}/src/plot_plugin/plot_warn_edit.cpp ${_plugin}/src/plot_plugin/plot_warn_edit.h
  ${_plugin}/src/plot_plugin/plot_field_widgets.cpp ${_plugin}/src/plot_plugin/plot_field_widgets.h
  ${_plugin}/src/plot_plugin/plot_setting_dialog.cpp ${_plugin}/src/plot_plugin/plot_setting_dialog.h
  ${_plugin}/src/plot_plugin/plot_double_slider.cpp ${_plugin}/src/plot_plugin/plot_double_slider.h
  ${_plugin}/src/plot_plugin/plot_title_widgets.cpp ${_plugin}/src/plot_plugin/plot_title_widgets.h
  ${_plugin}/src/msg_viewer_panel/common_helper.cpp
  ${_plugin}/src/ui_kit/line_edit_with_warn_label.cpp ${_plugin}/src/ui_kit/warn_label.cpp
  ${_plugin}/src/ui_kit/icon_label.cpp ${_plugin}/src/ui_kit/label.cpp ${_plugin}/src/ui_kit/line_edit.cpp
  ${_plugin}/src/ui_kit/tool_tip.cpp ${_plugin}/src/ui_kit/style_sheet_resource.cpp
  ${_plugin}/src/ui_kit/tool_tip.h ${_plugin}/src/ui_kit/label.h ${_plugin}/src/ui_kit/icon_label.h
  ${_plugin}/src/ui_kit/line_edit.h ${_plugin}/src/ui_kit/warn_label.h ${_plugin}/src/ui_kit/line_edit_with_warn_label.h
  ${_plugin}/resources/plot.qrc)
# The curve lines and the axis panel.
set(_axis_sources ${_widget_sources}
  ${_plugin}/src/plot_plugin/plot_axis_item.cpp ${_plugin}/src/plot_plugin/plot_axis_item.h
  ${_plugin}/src/plot_plugin/plot_axis_widget.cpp ${_plugin}/src/plot_plugin/plot_axis_widget.h)

# The address and undefined-behaviour sanitizers: one compile of the plot sources, the
# widgets and the axis panel for the field, widget and axis cases (as objects: the Qt
# resources register themselves from theirs).
tarn_add_sanitized_library(tarnview_plot_asan SANITIZER address,undefined OBJECT
  SOURCES ${_axis_sources} LIBS ${_plot_libs} DEPENDS ${_msgs})

tarn_add_sanitized_test(plugin_plot_fields_test_asan SANITIZER address,undefined
  SOURCES ${_plugin}/test/plot_fields_test.cpp LIBS tarnview_plot_asan
  ROS DISPLAY TIMEOUT 600)

# The widgets with the verified edit: the spin box's formatting of huge numbers and the
# slider's far-away values are the cases.
tarn_add_sanitized_test(plugin_plot_widgets_test_asan SANITIZER address,undefined
  SOURCES ${_plugin}/test/plot_widgets_test.cpp LIBS tarnview_plot_asan
  ENV "GTEST_FILTER=PlotWidgets.LayoutRecord*:PlotWidgets.Validator*:PlotWidgets.SpinBox*:PlotWidgets.SettingDialog*:PlotWidgets.WarnEdit*:PlotWidgets.RangeSlider:PlotWidgets.ComboBox*:PlotWidgets.EditLabel*"
  ROS DISPLAY TIMEOUT 600)

# The X field's node is looked up again after the field trees were rebuilt between the X
# field's commit and the choice of its element.
tarn_add_sanitized_test(plugin_plot_axis_test_asan SANITIZER address,undefined
  SOURCES ${_plugin}/test/plot_axis_test.cpp LIBS tarnview_plot_asan
  ENV "GTEST_FILTER=PlotAxisPanel.XFieldInAnArrayAndANewTopicMeanwhile:PlotCurveLine.ArrayElements*:PlotAxisPanel.RemovedLine*:PlotCurveLine.ColourDialog*"
  ROS DISPLAY TIMEOUT 600)

# The subscriber's thread against the GUI thread: the plot sources alone. Queued calls between
# the subscriber and its worker are ordered by the subscriber's own hand-off lock, so that a
# race there is reported.
tarn_add_sanitized_library(tarnview_plot_tsan SANITIZER thread OBJECT
  SOURCES ${_plot_sources} LIBS ${_plot_libs} DEPENDS ${_msgs})
tarn_add_sanitized_test(plugin_plot_subscription_test_tsan SANITIZER thread
  SOURCES ${_plugin}/test/plot_subscription_test.cpp LIBS tarnview_plot_tsan
  ROS DISPLAY TIMEOUT 600)
