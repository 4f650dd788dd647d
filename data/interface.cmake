# data/interface/modpic/<id>.txt -> <build>/appdata/interface/bmp/<id>.png and <id>.area
file(GLOB _kp_modpic CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/interface/modpic/*.txt)
set(_kp_bmp_out ${CMAKE_BINARY_DIR}/appdata/interface/bmp)
set(_kp_bmp_files "")
foreach(f IN LISTS _kp_modpic)
  get_filename_component(n ${f} NAME_WE)
  list(APPEND _kp_bmp_files ${_kp_bmp_out}/${n}.png ${_kp_bmp_out}/${n}.area)
endforeach()
add_custom_command(
  OUTPUT ${_kp_bmp_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kp_bmp_out}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:mkmodpic> ${_kp_bmp_out} ${_kp_modpic}
  DEPENDS mkmodpic ${_kp_modpic}
  COMMENT "Drawing the module pictures"
  VERBATIM)
add_custom_target(kpModulePictures ALL DEPENDS ${_kp_bmp_files})
