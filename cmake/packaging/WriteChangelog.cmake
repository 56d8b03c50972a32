# Run at build time (cmake -P, from cmake/Packaging.cmake): writes a package's Debian changelog,
# changelog.gz, from changelog.in: one entry for this release, dated by the
# release's time (RFC 5322, as Debian's changelog format asks), compressed with gzip -9n.
#   -DPACKAGE=... -DDEBIAN_VERSION=... -DVERSION=... -DMAINTAINER=... -DOUTPUT=... -DSOURCE_DIR=...
# Without git history or SOURCE_DATE_EPOCH the entry takes the build's time; cpack then refuses
# to package (CPackEnvironment.cmake), so no release carries that time.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
og_source_date_epoch(_og_epoch "${SOURCE_DIR}")
if(NOT _og_epoch STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${_og_epoch}")  # string(TIMESTAMP) reads it in place of the clock
endif()
string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_og_text "${OUTPUT}.new")
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${_og_text}" @ONLY)
execute_process(COMMAND gzip -9n -c "${_og_text}" OUTPUT_FILE "${_og_text}.gz" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${_og_text}.gz" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${_og_text}" "${_og_text}.gz")
