# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE): the time every archive entry
# carries is the last commit's, unless the caller set SOURCE_DATE_EPOCH. CPack's gzip then
# leaves its own header time out, and StagePackage.cmake dates the staged files with it.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
og_source_date_epoch(_og_epoch "${CPACK_OG_SOURCE_DIR}")
if(_og_epoch STREQUAL "")
  message(FATAL_ERROR "cpack: no git history in ${CPACK_OG_SOURCE_DIR} to date the package; set SOURCE_DATE_EPOCH (whole seconds)")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${_og_epoch}")
# The .deb files are one per component (the tool's, and the Python module's where it is built);
# the archives keep every component in one package, in one folder; a .deb's files lie under /.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
