# Run at build time (cmake -P, from cmake/Packaging.cmake): writes a package's Debian changelog,
# changelog.gz, from the project's changelog, docs/changelog.md (debian_changelog.py): an entry
# for each release, the newest, which must be this version, dated by the release's time
# (RFC 5322, as Debian's changelog format asks), compressed with gzip -9n.
#   -DPACKAGE=... -DVERSION=... -DMAINTAINER=... -DOUTPUT=... -DSOURCE_DIR=... -DPYTHON=...
# Without git history or SOURCE_DATE_EPOCH the newest entry takes the build's time; cpack then
# refuses to package (CPackEnvironment.cmake), so no release carries that time.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
og_source_date_epoch(_og_epoch "${SOURCE_DIR}")
if(_og_epoch STREQUAL "")
  string(TIMESTAMP _og_epoch "%s" UTC)
endif()

set(_og_text "${OUTPUT}.new")
execute_process(
  COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/debian_changelog.py" "${SOURCE_DIR}/docs/changelog.md"
          "${PACKAGE}" "${VERSION}" "${MAINTAINER}" "${_og_epoch}" "${_og_text}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9n -c "${_og_text}" OUTPUT_FILE "${_og_text}.gz" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${_og_text}.gz" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${_og_text}" "${_og_text}.gz")
