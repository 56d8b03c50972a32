# outer-glow.exe on streams under Wine, standard input and output in binary mode: a PNG stream
# written back to back and into numbered files, and raw frames, each against the same tool's
# single-image path on the same frames, at one job and at four.
#   cmake -DEMULATOR=wine64 -DTOOL=outer-glow.exe -DWORK=folder -DFRAMES=a.png|b.png -P StreamCases.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" FRAMES "${FRAMES}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

include(${CMAKE_CURRENT_LIST_DIR}/../RunProgram.cmake)

function(run_tool)
  cmake_parse_arguments(RUN "" "INPUT;OUTPUT" "ARGS" ${ARGN})
  og_run(WHAT "outer-glow ${RUN_ARGS}" COMMAND "${TOOL}" -q --blur 3 --composite ${RUN_ARGS}
         INPUT "${RUN_INPUT}" OUTPUT "${RUN_OUTPUT}")
endfunction()

function(same_bytes expected actual what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${expected}" "${actual}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${what}: ${actual} differs from ${expected}")
  endif()
endfunction()

# The PNG frames back to back, and each frame's result alone.
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${FRAMES} OUTPUT_FILE "${WORK}/stream.pngs")
set(singles)
set(index 0)
foreach(frame IN LISTS FRAMES)
  math(EXPR index "${index} + 1")
  string(LENGTH "00000${index}" digits)
  math(EXPR from "${digits} - 6")
  string(SUBSTRING "00000${index}" ${from} 6 number)
  run_tool(ARGS "${frame}" -o "${WORK}/single-${number}.png")
  list(APPEND singles "${WORK}/single-${number}.png")
  set(last_number ${number})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${singles} OUTPUT_FILE "${WORK}/expected.pngs")

foreach(jobs 1 4)
  run_tool(ARGS --jobs ${jobs} - -o - INPUT "${WORK}/stream.pngs" OUTPUT "${WORK}/out-${jobs}.pngs")
  same_bytes("${WORK}/expected.pngs" "${WORK}/out-${jobs}.pngs" "a PNG stream at --jobs ${jobs}")
  run_tool(ARGS --jobs ${jobs} - -d "${WORK}/frames-${jobs}" INPUT "${WORK}/stream.pngs")
  foreach(single IN LISTS singles)
    string(REGEX REPLACE ".*single-" "frame-" name "${single}")
    same_bytes("${single}" "${WORK}/frames-${jobs}/${name}" "numbered files at --jobs ${jobs}")
  endforeach()
endforeach()

# Raw frames of 7 x 5 pixels whose bytes are printable, so that CMake can write them: each frame
# alone, then all of them in one stream.
set(raw_frames)
set(index 0)
foreach(seed "Az9~" "0q*M" "~~~~" " !#(")
  math(EXPR index "${index} + 1")
  string(REPEAT "${seed}" 35 frame)
  file(WRITE "${WORK}/raw-${index}.in" "${frame}")
  list(APPEND raw_frames "${WORK}/raw-${index}.in")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${raw_frames} OUTPUT_FILE "${WORK}/frames.raw")
foreach(format rgba bgra argb)
  set(raw_singles)
  foreach(frame IN LISTS raw_frames)
    run_tool(ARGS --raw 7x5 --pixel-format ${format} - -o - INPUT "${frame}" OUTPUT "${frame}.${format}.out")
    list(APPEND raw_singles "${frame}.${format}.out")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${raw_singles} OUTPUT_FILE "${WORK}/expected-${format}.raw")
  foreach(jobs 1 4)
    run_tool(ARGS --raw 7x5 --pixel-format ${format} --jobs ${jobs} - -o -
             INPUT "${WORK}/frames.raw" OUTPUT "${WORK}/out-${format}-${jobs}.raw")
    same_bytes("${WORK}/expected-${format}.raw" "${WORK}/out-${format}-${jobs}.raw"
               "raw ${format} frames at --jobs ${jobs}")
  endforeach()
endforeach()
