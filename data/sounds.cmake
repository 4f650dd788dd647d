# The voice prompts of on-line attendance: short tones of our own -> <build>/appdata/interface/<name>.wav
set(_kp_wav_out ${CMAKE_BINARY_DIR}/appdata/interface)
set(_kp_wav_tones
  validAtt=880/180 sysFail=330+220/250 failToPrintST=440+330/200 invalidAttTime=660+440/160
  invalidAtt=330+330/160 fpNoperson=523+392+262/140 cardNoperson=587+440+294/140)
set(_kp_wav_files "")
foreach(t IN LISTS _kp_wav_tones)
  string(REGEX REPLACE "=.*" "" n "${t}")
  list(APPEND _kp_wav_files ${_kp_wav_out}/${n}.wav)
endforeach()
add_custom_command(
  OUTPUT ${_kp_wav_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kp_wav_out}
  COMMAND $<TARGET_FILE:mkwav> ${_kp_wav_out} ${_kp_wav_tones}
  DEPENDS mkwav ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Writing the voice prompts"
  VERBATIM)
add_custom_target(kpSounds ALL DEPENDS ${_kp_wav_files})
