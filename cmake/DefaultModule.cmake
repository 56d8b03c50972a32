# og_default_module(<target> BINARY <binary> INSTALLED_IN <folder> [BESIDE_FIRST]): the places where
# the binary <binary> (an executable or a shared library) finds the effect module when it is given
# none, compiled into <target>'s sources as OG_DEFAULT_MODULE_PLACES (a list of quoted paths for
# minihost::ModulePlaces): as installed, relative to <folder> (the binary's install folder under the
# prefix), then as built in this tree, relative to the binary's own build folder; BESIDE_FIRST
# tries the binary's own folder first. Relative paths only, so that the build stays reproducible.
function(og_default_module target)
  cmake_parse_arguments(ARG "BESIDE_FIRST" "BINARY;INSTALLED_IN" "" ${ARGN})
  file(RELATIVE_PATH installed "/prefix/${ARG_INSTALLED_IN}" "/prefix/${OG_INSTALL_PLUGINDIR}")
  if(installed STREQUAL "")
    set(installed ".")  # the same folder: "/name" would be a path from the root
  endif()
  set(module "$<TARGET_FILE_NAME:LLS_Outer_Glow>")
  set(places "")
  if(ARG_BESIDE_FIRST)
    list(APPEND places "\"${module}\"")
  endif()
  list(APPEND places "\"${installed}/${module}\""
       "\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:LLS_Outer_Glow>,$<TARGET_FILE_DIR:${ARG_BINARY}>>\"")
  list(JOIN places "," joined)
  target_compile_definitions(${target} PRIVATE "OG_DEFAULT_MODULE_PLACES=${joined}")
endfunction()
