# Reads a Windows PE image's export and import tables (objdump -p) and fails on any
# export other than the expected ones and on any import outside the allowed system DLLs.
# A host resolves the module's entry points by name alone, so every export is part of the
# contract; and a non-system import (libstdc++-6.dll, libwinpthread-1.dll, zlib1.dll ...)
# is a file the user does not have.
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DIMAGE=path/LLS_Outer_Glow.vlx
#         -DKIND=dll|exe -DEXPORTS=FilterMain,PluginDataEntryFunction
#         -DALLOWED_IMPORTS="<regex matched against each DLL name, case-insensitive>"
#         -P CheckPeImage.cmake
#
# EXPORTS is the exact set of names, comma-separated (empty: no export at all).
#
# With -DVERSION=1.2.0 -DWINDRES=x86_64-w64-mingw32-windres the image's VERSIONINFO resource
# is read back (windres decompiles it) and must carry that version as file and product
# version, in numbers and in text, the image's own file name as original file name, and a
# maker, description and copyright: what Windows shows in the file's Properties.

cmake_policy(VERSION 3.25)

foreach(var OBJDUMP IMAGE KIND ALLOWED_IMPORTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckPeImage: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${IMAGE}
  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "CheckPeImage: ${OBJDUMP} -p ${IMAGE} failed: ${dump_error}")
endif()

set(faults "")

# A 64-bit x86 image of the expected kind.
if(NOT dump MATCHES "file format pei-x86-64" OR NOT dump MATCHES "Magic\t+020b")
  list(APPEND faults "not a PE32+ x86-64 image")
endif()
string(REGEX MATCH "Characteristics 0x[0-9a-fA-F]+\n(\t[^\n]*\n)*" characteristics "${dump}")
if(KIND STREQUAL "dll" AND NOT characteristics MATCHES "\tDLL\n")
  list(APPEND faults "not a DLL")
elseif(KIND STREQUAL "exe" AND characteristics MATCHES "\tDLL\n")
  list(APPEND faults "a DLL, expected an executable")
endif()

# objdump lists each name of the export table as "\t[   0] Name" after this heading; the
# address table above it has one "+base[" line per exported entry, named or not. (No
# bracket may stay in a matched piece: CMake lists do not split inside brackets.)
string(REGEX MATCHALL "\\+base" address_entries "${dump}")
list(LENGTH address_entries address_count)
set(exports "")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" names_at)
if(names_at GREATER -1)
  string(SUBSTRING "${dump}" ${names_at} -1 names_part)
  string(REGEX MATCH "^[^\n]*\n((\t\\[ *[0-9]+\\] [^\n]+\n)*)" names_part "${names_part}")
  string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" exports "${CMAKE_MATCH_1}")
  string(REGEX REPLACE ";$" "" exports "${exports}")
endif()
list(LENGTH exports export_count)
if(NOT address_count EQUAL export_count)
  list(APPEND faults "${address_count} exported entries but ${export_count} names: some are exported by ordinal only")
endif()
string(REPLACE "," ";" expected "${EXPORTS}")
list(SORT expected)
set(found ${exports})
list(SORT found)
list(JOIN found ", " found_text)
list(JOIN expected ", " expected_text)
if(NOT found_text STREQUAL expected_text)
  list(APPEND faults "exports (${found_text}), expected exactly (${expected_text})")
endif()

string(REGEX MATCHALL "\tDLL Name: [^\n]+" import_lines "${dump}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^\tDLL Name: " "" dll "${line}")
  list(APPEND imports "${dll}")
  string(TOLOWER "${dll}" dll_lower)
  string(TOLOWER "${ALLOWED_IMPORTS}" allowed_lower)
  if(NOT dll_lower MATCHES "^(${allowed_lower})$")
    list(APPEND faults "imports ${dll}, which is not a system DLL that this image may use")
  endif()
endforeach()

file(SIZE "${IMAGE}" image_size)
get_filename_component(image_name "${IMAGE}" NAME)

set(version_text "")
if(DEFINED VERSION)
  execute_process(COMMAND ${WINDRES} -i ${IMAGE} -O rc
    OUTPUT_VARIABLE resources ERROR_VARIABLE resources_error RESULT_VARIABLE resources_result)
  if(NOT resources_result EQUAL 0)
    string(STRIP "${resources_error}" resources_error)
    list(APPEND faults "${WINDRES} could not read its resources: ${resources_error}")
  endif()
  string(REGEX MATCHALL "(^|\n)[0-9]+ VERSIONINFO\n" version_blocks "${resources}")
  list(LENGTH version_blocks version_block_count)
  if(NOT version_block_count EQUAL 1)
    list(APPEND faults "${version_block_count} VERSIONINFO resources, expected one")
  endif()
  string(REPLACE "." ", " version_numbers "${VERSION}")
  foreach(field FILEVERSION PRODUCTVERSION)
    if(NOT resources MATCHES "\n ${field} ${version_numbers}, 0\n")
      list(APPEND faults "no ${field} ${version_numbers}, 0 in the version resource")
    endif()
  endforeach()
  foreach(value FileVersion ProductVersion)
    if(NOT resources MATCHES "VALUE \"${value}\", \"${VERSION}\"\n")
      list(APPEND faults "no ${value} \"${VERSION}\" in the version resource")
    endif()
  endforeach()
  string(REGEX MATCH "VALUE \"OriginalFilename\", \"([^\"]*)\"" original "${resources}")
  if(NOT CMAKE_MATCH_1 STREQUAL image_name)
    list(APPEND faults "the version resource's original file name is \"${CMAKE_MATCH_1}\", not ${image_name}")
  endif()
  foreach(value CompanyName FileDescription LegalCopyright ProductName)
    if(NOT resources MATCHES "VALUE \"${value}\", \"[^\"]+\"\n")
      list(APPEND faults "no ${value} in the version resource")
    endif()
  endforeach()
  set(version_text "; version ${VERSION}")
endif()
list(JOIN exports ", " exports_text)
list(JOIN imports ", " imports_text)
message(STATUS "${image_name}: ${image_size} bytes; exports (${exports_text}); imports (${imports_text})${version_text}")
if(faults)
  list(JOIN faults "\n  " fault_text)
  message(FATAL_ERROR "${image_name}:\n  ${fault_text}")
endif()
