# data/interface/pageimg.txt -> <build>/appdata/interface/image/<name> (the pictures the form pages name)
set(_kp_pageimg_src ${CMAKE_CURRENT_SOURCE_DIR}/interface/pageimg.txt)
set(_kp_pageimg_out ${CMAKE_BINARY_DIR}/appdata/interface/image)
file(STRINGS ${_kp_pageimg_src} _kp_pageimg_lines REGEX "^[^#]")
set(_kp_pageimg_files "")
foreach(l IN LISTS _kp_pageimg_lines)
  string(REGEX MATCH "^[^ \t]+" _kp_pi_name "${l}")
  if(NOT _kp_pi_name STREQUAL "")
    list(APPEND _kp_pageimg_files ${_kp_pageimg_out}/${_kp_pi_name})
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kp_pageimg_src})
add_custom_command(
  OUTPUT ${_kp_pageimg_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kp_pageimg_out}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:mkpageimg> ${_kp_pageimg_out} ${_kp_pageimg_src}
  DEPENDS mkpageimg ${_kp_pageimg_src}
  COMMENT "Drawing the form pages' pictures"
  VERBATIM)
add_custom_target(kpPagePictures ALL DEPENDS ${_kp_pageimg_files})
