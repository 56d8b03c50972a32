# The same sources give the same bytes, whatever folder they are built in and whenever:
# no build path reaches a binary (__FILE__, debug information) and the Windows linker writes
# no time stamp into the PE header. Archive entry times are set when packaging
# (cmake/Packaging.cmake). None of this changes generated code, so no render changes.
include_guard(GLOBAL)

# Build-tree paths first: the binary folder may lie inside the source folder.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
