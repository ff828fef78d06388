# The version lives in one place: project(VERSION) in the top CMakeLists.txt.
# From it come app/version.h (generated into the build tree), the interface's
# build (TIDEWIRE_VERSION passed to Vite) and the package's version. The
# interface's package.json carries the same number for npm; a mismatch stops
# the configure step here instead of shipping two versions.
configure_file(${PROJECT_SOURCE_DIR}/app/version.h.in ${PROJECT_BINARY_DIR}/generated/app/version.h @ONLY)
add_library(tw_version INTERFACE)
target_include_directories(tw_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

foreach(manifest package.json package-lock.json)
  set(path ${PROJECT_SOURCE_DIR}/ui/${manifest})
  if(EXISTS ${path})
    file(READ ${path} manifest_text)
    string(JSON manifest_version ERROR_VARIABLE manifest_error GET "${manifest_text}" version)
    if(manifest_error OR NOT manifest_version STREQUAL PROJECT_VERSION)
      message(FATAL_ERROR "ui/${manifest} has version \"${manifest_version}\" but the project is "
        "${PROJECT_VERSION} (CMakeLists.txt). Set the same version in both.")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  endif()
endforeach()
