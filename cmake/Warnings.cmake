# og_warnings(target): the project's warning set, clean on g++ 12 and clang 14.
function(og_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wcast-align -Wold-style-cast -Wnon-virtual-dtor -Wundef)
  endif()
endfunction()
