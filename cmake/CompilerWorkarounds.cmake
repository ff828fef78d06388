# Known compiler false positives, switched off file by file (never for a whole
# target or the tree), each with the reason. Remove an entry when the compiler
# that needed it is gone.

# g++ 12 at -O2/-O3 warns -Wrestrict inside libstdc++ for `"literal" + std::string&&`
# (std::operator+(const char*, string&&) inlined into memcpy with a bogus size):
# GCC bug 105329/105651, fixed in g++ 13. These files use that expression; the
# code is correct.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(tw_bogus_restrict
    core/transport resolve.cpp
    tools/embed embed_assets.cpp
    tools/sim net.cpp
    shell/web request_guard.cpp)
  while(tw_bogus_restrict)
    list(POP_FRONT tw_bogus_restrict dir file)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${dir}/${file}
        DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}
        PROPERTIES COMPILE_OPTIONS -Wno-restrict)
    endif()
  endwhile()
endif()
