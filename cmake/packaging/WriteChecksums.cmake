# Run at install time as the last install rule (cmake/Packaging.cmake), with OG_CHECKSUM_LIST
# set to a file name: writes that file into the install prefix, one "<sha256>  <path>" line for
# every file this install has put there so far, sorted by path, as sha256sum --check reads it.
# The files come from the install's own manifest, so whatever else a prefix holds stays out.
set(_og_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_og_files "")
foreach(_og_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(RELATIVE_PATH _og_relative "${_og_prefix}" "${_og_file}")
  if(NOT _og_relative STREQUAL OG_CHECKSUM_LIST)
    list(APPEND _og_files "${_og_relative}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _og_files)
list(SORT _og_files)
set(_og_sums "")
foreach(_og_file IN LISTS _og_files)
  file(SHA256 "${_og_prefix}/${_og_file}" _og_hash)
  string(APPEND _og_sums "${_og_hash}  ${_og_file}\n")
endforeach()
message(STATUS "Writing: ${_og_prefix}/${OG_CHECKSUM_LIST}")
file(WRITE "${_og_prefix}/${OG_CHECKSUM_LIST}" "${_og_sums}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_og_prefix}/${OG_CHECKSUM_LIST}")
