# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE): the time every archive entry
# carries is the last commit's, unless the caller set SOURCE_DATE_EPOCH. CPack's gzip then
# leaves its own header time out, and StagePackage.cmake dates the staged files with it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_OG_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _og_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _og_git ERROR_QUIET)
  if(NOT _og_git EQUAL 0 OR NOT _og_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "cpack: no git history in ${CPACK_OG_SOURCE_DIR} to date the package; set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${_og_epoch}")
endif()
