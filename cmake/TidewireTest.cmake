# tw_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [SANITIZE])
# One GoogleTest executable, each case registered with CTest. SANITIZE marks the
# core tests that the ASan/UBSan and TSan builds also run (target sanitizer_tests).
if(NOT TARGET sanitizer_tests)
  add_custom_target(sanitizer_tests)
endif()

function(tw_add_gtest name)
  cmake_parse_arguments(T "SANITIZE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tw_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(label unit)
  if(T_SANITIZE)
    add_dependencies(sanitizer_tests ${name})
    set(label sanitize)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
