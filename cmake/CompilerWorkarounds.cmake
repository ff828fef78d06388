# Known compiler false positives, switched off file by file (never for a whole
# target or the tree), each with the reason. Remove an entry when the compiler
# that needed it is gone.

# tw_quiet_false_positive(FLAG target folder file [target folder file ...])
# FLAG for those files only; entries whose target this configuration lacks are skipped.
function(tw_quiet_false_positive flag)
  set(entries ${ARGN})
  while(entries)
    list(POP_FRONT entries target dir file)
    if(TARGET ${target})
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/${dir}/${file} DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}
        APPEND PROPERTY COMPILE_OPTIONS ${flag})
    endif()
  endwhile()
endfunction()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 at -O3 warns -Wrestrict inside libstdc++ for `"literal" + std::string&&`
  # (std::operator+(const char*, string&&) inlined into a memcpy with a bogus size;
  # GCC bug 105651). These files use that expression; the code is correct.
  set(tw_bogus_restrict
    tw_transport core/transport resolve.cpp
    embed_assets tools/embed embed_assets.cpp
    tw_sim tools/sim net.cpp
    tw_web shell/web request_guard.cpp
    tw_app app capture_commands.cpp
    tw_update app/update replace_file.cpp
    test_wave tests/wave number_reader_test.cpp
    test_wave tests/wave json_frame_test.cpp
    test_wave tests/wave parser_test.cpp)
  tw_quiet_false_positive(-Wno-restrict ${tw_bogus_restrict})

  # g++ 12 at -O3 warns -Wstringop-overflow ("writing 4 bytes into a region of size
  # 0") when vector::insert of an initializer list follows inserts that grew the
  # vector: it loses track of the reallocation (a known g++ 12 false positive).
  # The JustFloat test fixture (wave_test_util.h) does exactly that.
  tw_quiet_false_positive(-Wno-stringop-overflow test_wave tests/wave fast_path_test.cpp)

  # g++ 12 at -O3 warns -Warray-bounds inside std::sort over the first `count`
  # elements of a std::array<.., 8> (view.cpp, the picks of one bucket): it cannot
  # see that count is at most 8 (2 + 2 + 4 picks) and reports subscripts past it
  # in sort's inlined heap and insertion paths.
  tw_quiet_false_positive(-Wno-array-bounds tw_wave core/wave view.cpp)
endif()
