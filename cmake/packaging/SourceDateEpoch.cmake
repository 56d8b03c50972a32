# The one time every release file carries: SOURCE_DATE_EPOCH when the caller set it, else the
# last commit's time, so that two builds of one commit date their packages and pages alike.
include_guard(GLOBAL)

# og_source_date_epoch(OUT SOURCE_DIR): OUT is the seconds since 1970, or empty where neither
# SOURCE_DATE_EPOCH nor git history is there to give them.
function(og_source_date_epoch out source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()
