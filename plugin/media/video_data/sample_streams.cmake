# The decoder performance evaluation reads its sample streams and its records file below
# the installation root that the data server publishes as "tarnPath" (the directory above
# the `tarn` executable, that is lib/ of the install or devel space): the streams under
# "tarnview/share/tarnview/media/video_data/" and the records under "config/". The streams
# are encoded at build time from a synthetic scene (make_sample_streams.cpp, libx265).
add_executable(tarnview_make_sample_streams ${CMAKE_CURRENT_LIST_DIR}/make_sample_streams.cpp)
target_link_libraries(tarnview_make_sample_streams PRIVATE PkgConfig::FFMPEG)
set_target_properties(tarnview_make_sample_streams PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(TARNVIEW_EVALUATION_ROOT ${CATKIN_DEVEL_PREFIX}/${CATKIN_GLOBAL_LIBEXEC_DESTINATION}/)
set(_sample_dir ${TARNVIEW_EVALUATION_ROOT}tarnview/share/tarnview/media/video_data)
set(_samples ${_sample_dir}/1080p_30hz_data.h265 ${_sample_dir}/4k_30hz_data.h265)
set(_records ${TARNVIEW_EVALUATION_ROOT}config/decode_evaluate_record.json)
add_custom_command(OUTPUT ${_samples}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_sample_dir}
  COMMAND tarnview_make_sample_streams ${_sample_dir}
  DEPENDS tarnview_make_sample_streams
  COMMENT "Encoding the sample streams of the decoder evaluation")
# The records file is copied only when missing, so an evaluation's results in the devel
# space survive the next build.
add_custom_command(OUTPUT ${_records}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNVIEW_EVALUATION_ROOT}config
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/config/decode_evaluate_record.json ${_records}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/config/decode_evaluate_record.json)
add_custom_target(tarnview_evaluation_data ALL DEPENDS ${_samples} ${_records})
set_target_properties(tarnview_evaluation_data PROPERTIES EVALUATION_ROOT ${TARNVIEW_EVALUATION_ROOT})
add_dependencies(tarnview tarnview_evaluation_data)

install(FILES ${_samples}
  DESTINATION ${CATKIN_GLOBAL_LIBEXEC_DESTINATION}/tarnview/share/tarnview/media/video_data)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/config/decode_evaluate_record.json
  DESTINATION ${CATKIN_GLOBAL_LIBEXEC_DESTINATION}/config)

# The evaluation's tests copy the records file into a temporary root and read the
# sample streams from the devel space.
foreach(_t plugin_decoder_evaluation_test plugin_evaluation_dialog_test)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE TARNVIEW_EVALUATION_ROOT="${TARNVIEW_EVALUATION_ROOT}")
    add_dependencies(${_t} tarnview_evaluation_data)
  endif()
endforeach()
