# og_run(WHAT text COMMAND program args... [INPUT file] [OUTPUT file]): runs a program of the build
# (under ${EMULATOR} where one is set: wine64 for the Windows build) with its standard input and
# output from and to files, and stops the script with its message when it fails. Included by the
# scripts that check the tool's bytes (ReferenceSettings.cmake, windows/StreamCases.cmake).
function(og_run)
  cmake_parse_arguments(RUN "" "INPUT;OUTPUT;WHAT" "COMMAND" ${ARGN})
  set(redirects)
  if(RUN_INPUT)
    list(APPEND redirects INPUT_FILE "${RUN_INPUT}")
  endif()
  if(RUN_OUTPUT)
    list(APPEND redirects OUTPUT_FILE "${RUN_OUTPUT}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${RUN_COMMAND} ${redirects} RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${RUN_WHAT}: ${RUN_COMMAND} failed (${code}): ${err}")
  endif()
endfunction()
