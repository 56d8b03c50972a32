# The module's folders are layers, and the build holds them to it: each folder is one target, and
# a folder's headers are reachable only through that folder's include root, which a target gets by
# linking the folder's target. An include of a folder a target may not use fails to compile.
# Beside each target, every one of its headers is compiled alone, so each includes what it uses.

# og_layer_root(dir out): a directory in the build tree holding one link to the source folder
# `dir`, under the folder's own name, so that "folder/X.h" resolves through it and no sibling
# folder does.
function(og_layer_root dir out)
  cmake_path(GET dir FILENAME folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# og_headers_alone(target HEADERS h... [INCLUDES dir...] [LIBS lib...]): an object library
# <target>_headers_alone, part of the normal build, with one translation unit per header that
# includes just that header, seeing `INCLUDES` and what `LIBS` export.
function(og_headers_alone target)
  cmake_parse_arguments(ARG "" "" "HEADERS;INCLUDES;LIBS" ${ARGN})
  set(sources "")
  foreach(header IN LISTS ARG_HEADERS)
    string(MAKE_C_IDENTIFIER "${header}" name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${target}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${target}_headers_alone OBJECT ${sources})
  target_include_directories(${target}_headers_alone PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${target}_headers_alone PRIVATE ${ARG_LIBS})
  og_warnings(${target}_headers_alone)
endfunction()

# og_layer(target dir [USES lib...] [PRIVATE_USES lib...]): `target` is the folder `dir` (absolute,
# or relative to the calling CMakeLists.txt). Its sources see that folder and the layers it uses;
# the targets that link it see the folder and USES, the layers its own headers include (PRIVATE_USES
# only its sources). Every header of the folder is compiled alone with the same view.
function(og_layer target dir)
  cmake_parse_arguments(ARG "" "" "USES;PRIVATE_USES" ${ARGN})
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  string(REGEX REPLACE "/$" "" dir "${dir}")
  cmake_path(GET dir FILENAME folder)
  og_layer_root(${dir} root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ARG_USES})
  elseif(type STREQUAL "MODULE_LIBRARY")
    target_include_directories(${target} PRIVATE ${root})
    target_link_libraries(${target} PRIVATE ${ARG_USES} ${ARG_PRIVATE_USES})
  else()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ARG_USES} PRIVATE ${ARG_PRIVATE_USES})
  endif()
  cmake_path(GET dir PARENT_PATH parent)
  file(GLOB headers RELATIVE ${parent} CONFIGURE_DEPENDS ${dir}/*.h)
  og_headers_alone(${target} HEADERS ${headers} INCLUDES ${root} LIBS ${ARG_USES} ${ARG_PRIVATE_USES})
endfunction()
