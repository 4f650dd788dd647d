# data/fields/*.fld -> <build>/appdata/datadefine/<doName>
file(GLOB _kp_fld CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fields/*.fld)
set(_kp_dd_out ${CMAKE_BINARY_DIR}/appdata/datadefine)
set(_kp_dd_files "")
foreach(f IN LISTS _kp_fld)
  get_filename_component(n ${f} NAME_WE)
  list(APPEND _kp_dd_files ${_kp_dd_out}/${n})
endforeach()
add_custom_command(
  OUTPUT ${_kp_dd_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kp_dd_out}
  COMMAND mkdatadefine fields ${_kp_dd_out} ${_kp_fld}
  DEPENDS mkdatadefine ${_kp_fld}
  COMMENT "Compiling the data definitions"
  VERBATIM)
add_custom_target(kpDataDefine ALL DEPENDS ${_kp_dd_files})
