# og_add_version_resource(target DESCRIPTION text): a VERSIONINFO resource in a Windows image,
# compiled by MinGW's windres from cmake/VersionResource.rc.in: the project's version, the
# maker and copyright of cmake/ReleaseInfo.cmake, the description and the file's own name.
# Elsewhere the function does nothing.
include_guard(GLOBAL)
include(ReleaseInfo)

if(WIN32)
  enable_language(RC)
endif()

function(og_add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  get_target_property(prefix ${target} PREFIX)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(OG_RC_FILETYPE VFT_APP)
    set(default_prefix "")
    set(default_suffix "${CMAKE_EXECUTABLE_SUFFIX}")
  else()
    set(OG_RC_FILETYPE VFT_DLL)
    set(default_prefix "${CMAKE_SHARED_MODULE_PREFIX}")
    set(default_suffix "${CMAKE_SHARED_MODULE_SUFFIX}")
  endif()
  if(NOT prefix AND NOT prefix STREQUAL "")
    set(prefix "${default_prefix}")
  endif()
  if(NOT suffix AND NOT suffix STREQUAL "")
    set(suffix "${default_suffix}")
  endif()
  set(OG_RC_FILE_NAME "${prefix}${name}${suffix}")
  set(OG_RC_INTERNAL_NAME "${name}")
  set(OG_RC_DESCRIPTION "${ARG_DESCRIPTION}")

  set(rc ${PROJECT_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in ${rc} @ONLY)
  # An object library of its own: the target's warning flags are for the C++ compiler, and
  # windres would refuse them.
  add_library(${target}_version_resource OBJECT ${rc})
  target_link_libraries(${target} PRIVATE ${target}_version_resource)
endfunction()

og_add_version_resource(LLS_Outer_Glow DESCRIPTION "${OG_PRODUCT_NAME} effect module for Velmora")
if(TARGET outer-glow)
  og_add_version_resource(outer-glow DESCRIPTION "outer-glow: renders the ${OG_PRODUCT_NAME} effect on PNG files")
endif()
