# data/interface/tips: tips.sql -> <build>/appdata/interface/tips/tips.db (the tips database that
# config/sys/dayTips/daytips.ini names); head and root -> <build>/appdata/config/sys/dayTips
set(_kp_tips_src ${CMAKE_CURRENT_SOURCE_DIR}/interface/tips)
set(_kp_tips_out ${CMAKE_BINARY_DIR}/appdata/interface/tips)
set(_kp_tips_cfg ${CMAKE_BINARY_DIR}/appdata/config/sys/dayTips)
add_custom_command(
  OUTPUT ${_kp_tips_out}/tips.db ${_kp_tips_cfg}/head ${_kp_tips_cfg}/root
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kp_tips_out} ${_kp_tips_cfg}
  COMMAND mktemplate ${_kp_tips_out}/tips.db ${CMAKE_CURRENT_BINARY_DIR}/tips_pg.sql - ${_kp_tips_src}/tips.sql
  COMMAND ${CMAKE_COMMAND} -E copy ${_kp_tips_src}/head ${_kp_tips_src}/root ${_kp_tips_cfg}
  DEPENDS mktemplate ${_kp_tips_src}/tips.sql ${_kp_tips_src}/head ${_kp_tips_src}/root
  COMMENT "Building the tips database"
  VERBATIM)
add_custom_target(kpDayTips ALL DEPENDS ${_kp_tips_out}/tips.db ${_kp_tips_cfg}/head ${_kp_tips_cfg}/root)
