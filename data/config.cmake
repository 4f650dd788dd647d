# data/config/** -> <build>/appdata/config/** (default settings; layout keeps existing ones)
file(GLOB_RECURSE _kp_cfg CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/config ${CMAKE_CURRENT_SOURCE_DIR}/config/*)
set(_kp_cfg_out "")
foreach(f IN LISTS _kp_cfg)
  set(o ${CMAKE_BINARY_DIR}/appdata/config/${f})
  add_custom_command(OUTPUT ${o}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/config/${f} ${o}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/config/${f} VERBATIM)
  list(APPEND _kp_cfg_out ${o})
endforeach()
add_custom_target(kpDefaultConfig ALL DEPENDS ${_kp_cfg_out})
