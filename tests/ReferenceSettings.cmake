# The tool at every reference setting (reference-settings.txt) on the sample: its PNG file, one PNG
# on a stream (standard input to standard output) and one raw frame, each against the table's
# digest, so that a build (Linux, or Windows under Wine) writes the bytes the table holds.
#   cmake [-DEMULATOR=wine64] -DTOOL=outer-glow -DTO_RGBA=og_png_to_rgba -DTABLE=reference-settings.txt
#         -DSAMPLE=sample.png -DWORK=folder -P ReferenceSettings.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

include(${CMAKE_CURRENT_LIST_DIR}/RunProgram.cmake)

function(expect_digest file expected what)
  file(SHA256 "${file}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: SHA-256 ${actual}, the table holds ${expected}")
  endif()
endfunction()

# The sample's size, from its IHDR (width and height at bytes 16 and 20, big-endian).
file(READ "${SAMPLE}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 8 width_hex)
string(SUBSTRING "${header}" 40 8 height_hex)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
og_run(WHAT "the sample's raw frame" COMMAND "${TO_RGBA}" "${SAMPLE}" "${WORK}/sample.rgba")

file(STRINGS "${TABLE}" rows REGEX "^[^#]")
list(LENGTH rows count)
if(count LESS 4)
  message(FATAL_ERROR "${TABLE}: ${count} settings, not the four")
endif()
foreach(row IN LISTS rows)
  string(REPLACE " | " ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 options)
  list(GET fields 2 png_digest)
  list(GET fields 3 rgba_digest)
  separate_arguments(options UNIX_COMMAND "${options}")
  og_run(WHAT "${name}, a file" COMMAND "${TOOL}" -q ${options} "${SAMPLE}" -o "${WORK}/${name}.png")
  expect_digest("${WORK}/${name}.png" "${png_digest}" "${name}, a PNG file")
  og_run(WHAT "${name}, a stream" COMMAND "${TOOL}" -q ${options} - -o - INPUT "${SAMPLE}"
      OUTPUT "${WORK}/${name}-stream.png")
  expect_digest("${WORK}/${name}-stream.png" "${png_digest}" "${name}, a PNG stream")
  og_run(WHAT "${name}, raw frames" COMMAND "${TOOL}" -q ${options} --raw ${width}x${height} - -o -
      INPUT "${WORK}/sample.rgba" OUTPUT "${WORK}/${name}.rgba")
  expect_digest("${WORK}/${name}.rgba" "${rgba_digest}" "${name}, a raw frame")
endforeach()
message(STATUS "${count} reference settings: every file, stream and raw frame as the table holds")
