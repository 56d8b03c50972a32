# Run at build time (cmake -P, from cmake/Packaging.cmake): writes outer-glow(1), compressed as
# Debian's tools expect (gzip -9n: no name, no time), from what the built tool prints for
# --help and --version, so the manual says what the tool does and cannot fall behind it, and from
# the tool's reference, docs/tool.md, whose sections follow OPTIONS (markdown_to_h2m.py).
#   -DHELP2MAN=... -DTOOL=... -DNAME=... -DINCLUDE=... -DOUTPUT=....1.gz -DSOURCE_DIR=...
#   -DPYTHON=... -DREFERENCE=.../docs/tool.md
# The page is dated by the release's time, and written in the C locale, so two builds of one
# commit give the same bytes; the output is replaced only when its bytes change.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
og_source_date_epoch(_og_epoch "${SOURCE_DIR}")
if(NOT _og_epoch STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${_og_epoch}")
endif()
set(ENV{LC_ALL} C)
set(ENV{LANGUAGE} "")

set(_og_page "${OUTPUT}.new")
# The include file: the reference's sections, then the fixed ones (FILES, COPYRIGHT).
execute_process(
  COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/markdown_to_h2m.py" "${REFERENCE}" "${_og_page}.h2m"
  COMMAND_ERROR_IS_FATAL ANY)
file(READ "${INCLUDE}" _og_fixed)
file(APPEND "${_og_page}.h2m" "${_og_fixed}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--include=${_og_page}.h2m"
          "--output=${_og_page}" "${TOOL}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9n -c "${_og_page}" OUTPUT_FILE "${_og_page}.gz" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${_og_page}.gz" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${_og_page}" "${_og_page}.gz" "${_og_page}.h2m")
