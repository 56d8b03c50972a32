# og_vector_levels(target PREFIX name SSE2 file AVX2 file): a target's vector levels, on x86-64
# only (any other target runs its plain C++ loops): the SSE2 file, which every x86-64 processor
# runs, and the AVX2 file, compiled with -mavx2 alone and chosen at run time by the target's own
# level table. <name>_SSE2 / <name>_AVX2 tell that table which levels this build has.
include(CheckCXXCompilerFlag)
function(og_vector_levels target)
  cmake_parse_arguments(ARG "" "PREFIX;SSE2;AVX2" "" ${ARGN})
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
  if(NOT processor MATCHES "^(x86_64|amd64|x64)$" OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
  endif()
  target_sources(${target} PRIVATE ${ARG_SSE2})
  target_compile_definitions(${target} PRIVATE ${ARG_PREFIX}_SSE2=1)
  check_cxx_compiler_flag(-mavx2 OG_COMPILER_HAS_MAVX2)
  if(OG_COMPILER_HAS_MAVX2)
    target_sources(${target} PRIVATE ${ARG_AVX2})
    set_source_files_properties(${ARG_AVX2} PROPERTIES COMPILE_OPTIONS -mavx2)
    target_compile_definitions(${target} PRIVATE ${ARG_PREFIX}_AVX2=1)
  endif()
endfunction()
