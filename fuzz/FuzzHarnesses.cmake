# The fuzz harnesses, one folder each: <name>/<name>_fuzzer.cpp, its seed corpus in <name>/corpus
# and every input that once made it fail in <name>/regressions. Included by fuzz/CMakeLists.txt
# (libFuzzer builds) and by tests/reliability (the same harnesses replaying both folders in the
# normal suite, on any compiler).
#   blur_engine   the tent-blur engine against the naive reference
#   filter_main   the loaded module through FilterMain, under the strict stand-in host
#   png_read      the tool's PNG reading, and a render of what it reads (needs OG_BUILD_TOOLS)
set(OG_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OG_FUZZ_HARNESSES blur_engine filter_main)
if(TARGET og_tool_core)
  list(APPEND OG_FUZZ_HARNESSES png_read)
endif()

# og_fuzz_harness(target harness [extra sources...]): an executable of the harness's code and
# what it links; the caller adds the main (libFuzzer's or the replay's).
function(og_fuzz_harness target harness)
  add_executable(${target} ${OG_FUZZ_DIR}/${harness}/${harness}_fuzzer.cpp ${ARGN})
  target_include_directories(${target} PRIVATE ${OG_FUZZ_DIR})
  og_warnings(${target})
  if(harness STREQUAL "blur_engine")
    target_link_libraries(${target} PRIVATE og_blur og_test_reference)
  else()
    target_link_libraries(${target} PRIVATE og_minihost)
    target_compile_definitions(${target} PRIVATE OG_MODULE_PATH="$<TARGET_FILE:LLS_Outer_Glow>")
    add_dependencies(${target} LLS_Outer_Glow)
    if(harness STREQUAL "png_read")
      target_link_libraries(${target} PRIVATE og_tool_core)
    endif()
  endif()
endfunction()
