# data/nav/frame.xml -> <build>/appdata/datadefine/frame (scrambled)
set(_kp_frame_out ${CMAKE_BINARY_DIR}/appdata/datadefine/frame)
add_custom_command(
  OUTPUT ${_kp_frame_out}
  COMMAND mkdatadefine frame ${CMAKE_CURRENT_SOURCE_DIR}/nav/frame.xml ${_kp_frame_out}
  DEPENDS mkdatadefine ${CMAKE_CURRENT_SOURCE_DIR}/nav/frame.xml
  COMMENT "Scrambling the navigation definition"
  VERBATIM)
add_custom_target(kpNavFrame ALL DEPENDS ${_kp_frame_out})
