# Run by cpack once the install rules have filled the package's staging folder and before the
# archive is written (CPACK_PRE_BUILD_SCRIPTS). Every file and folder gets the time
# SOURCE_DATE_EPOCH (CPackEnvironment.cmake) and permissions that depend only on whether it
# is executable, so neither the build's time nor the umask reaches the package.
cmake_policy(VERSION 3.25)
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${stage}" OR NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "StagePackage: no staging folder (${stage}) or no SOURCE_DATE_EPOCH")
endif()

# Executables (any execute bit) 755, other files 644, folders 755; then the one time for all.
execute_process(
  COMMAND find "${stage}" -type d -exec chmod 755 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find "${stage}" -type f -perm /111 -exec chmod 755 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find "${stage}" -type f ! -perm /111 -exec chmod 644 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find "${stage}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
