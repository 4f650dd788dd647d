# Helpers shared by the folder lists.

set(KP_WARNINGS -Wall -Wextra)
# The ctest limit of every test entry. The shards keep each entry within 300 s on an idle 8-core
# machine; the limit leaves room for a machine shared with other builds (-DKP_TEST_TIMEOUT=300 holds
# an idle machine to the goal).
set(KP_TEST_TIMEOUT 600 CACHE STRING "seconds a ctest entry may run")

# Re-runs TARGET's moc step when the globbed SOURCES change: the Ninja autogen step otherwise only
# watches the files of its previous run, so a new Q_OBJECT header would go without moc.
function(kp_autogen_track target)
  string(MD5 _h "${target}")
  set(_f ${CMAKE_CURRENT_BINARY_DIR}/kp_sources_${_h}.txt)
  string(REPLACE ";" "\n" _content "${ARGN}")
  set(_old "")
  if(EXISTS ${_f})
    file(READ ${_f} _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE ${_f} "${_content}")
    get_target_property(_bin ${target} BINARY_DIR)
    file(REMOVE ${_bin}/${target}_autogen/timestamp)
  endif()
endfunction()

# Adds every source of DIR (relative to the calling list) to TARGET.
# New files need no list edit: the glob is re-checked at build time.
function(kp_add_sources target)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.qrc)
  if(_srcs)
    target_sources(${target} PRIVATE ${_srcs})
  endif()
  kp_autogen_track(${target} ${_srcs})
endfunction()

# Common precompiled Qt headers.
function(kp_use_pch target)
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/kp_pch.h)
endfunction()

# One test program per test folder, named after the folder (tests/core/data -> test_core_data).
# Files ending in _pagetest.cpp form a second program that runs in the real browser engine under Xvfb.
# SHARDS / PAGE_SHARDS split a long program into that many ctest entries (GoogleTest's own sharding,
# which deals the cases to the shards in turn), which ctest runs side by side: each entry within 300 s
# on an idle 8-core machine. A program whose entries come near it gets more shards.
function(kp_test_dir)
  cmake_parse_arguments(KT "" "SHARDS;PAGE_SHARDS" "LIBS" ${ARGN})
  if(NOT KT_SHARDS)
    set(KT_SHARDS 1)
  endif()
  if(NOT KT_PAGE_SHARDS)
    set(KT_PAGE_SHARDS 1)
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_unit "")
  set(_page "")
  foreach(f IN LISTS _all)
    if(f MATCHES "_pagetest\\.cpp$")
      list(APPEND _page ${f})
    else()
      list(APPEND _unit ${f})
    endif()
  endforeach()
  file(GLOB _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_unit)
    kp_make_test(${name} "${_unit};${_hdrs}" "${KT_LIBS}" OFF ${KT_SHARDS})
  endif()
  if(_page)
    kp_make_test(${name}_page "${_page};${_hdrs}" "${KT_LIBS}" ON ${KT_PAGE_SHARDS})
  endif()
endfunction()

function(kp_make_test name sources libs xvfb shards)
  add_executable(${name} ${sources})
  kp_autogen_track(${name} ${sources})
  target_link_libraries(${name} PRIVATE kpTestMain ${libs})
  target_compile_options(${name} PRIVATE ${KP_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM kpTestMain)
  kp_unity(${name} 12)
  set(_env "KP_SOURCE_DIR=${PROJECT_SOURCE_DIR};KP_BINARY_DIR=${PROJECT_BINARY_DIR}")
  set(_timeout ${KP_TEST_TIMEOUT})
  if(xvfb)
    set(_cmd xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    list(APPEND _env "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")
  else()
    set(_cmd ${name})
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(shards GREATER 1)
    math(EXPR _last "${shards} - 1")
    foreach(i RANGE ${_last})
      add_test(NAME ${name}_s${i} COMMAND ${_cmd})
      set_tests_properties(${name}_s${i} PROPERTIES
        ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}" TIMEOUT ${_timeout})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${_cmd})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${_timeout})
  endif()
endfunction()

# Sets TARGET's unity batch size (files per compiled batch). New files join the batches by their
# place in the sorted list, so no file-local name may appear in two files of one target
# (docs/conventions.md); KP_UNITY_CHECK puts the whole target in one batch to prove it.
function(kp_unity target size)
  if(KP_UNITY_CHECK)
    set(size 0)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
endfunction()
