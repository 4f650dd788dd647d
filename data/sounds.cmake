# data/interface/sounds.txt -> <build>/appdata/interface/<name>.wav
set(_kp_sounds_src ${CMAKE_CURRENT_SOURCE_DIR}/interface/sounds.txt)
set(_kp_sounds_out ${CMAKE_BINARY_DIR}/appdata/interface)
file(STRINGS ${_kp_sounds_src} _kp_sound_lines REGEX "^[A-Za-z]")
set(_kp_sound_files "")
foreach(l IN LISTS _kp_sound_lines)
  string(REGEX MATCH "^[A-Za-z0-9_]+" n "${l}")
  list(APPEND _kp_sound_files ${_kp_sounds_out}/${n}.wav)
endforeach()
add_custom_command(
  OUTPUT ${_kp_sound_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kp_sounds_out}
  COMMAND $<TARGET_FILE:mkwav> ${_kp_sounds_out} ${_kp_sounds_src}
  DEPENDS mkwav ${_kp_sounds_src}
  COMMENT "Writing the sounds"
  VERBATIM)
add_custom_target(kpSounds ALL DEPENDS ${_kp_sound_files})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kp_sounds_src})
