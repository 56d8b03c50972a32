# Cross-build for 64-bit Windows with Debian's MinGW-w64 (x86_64-w64-mingw32), run under Wine.
#
# The -posix compilers are used: the default win32 thread model has no std::thread or
# std::mutex, which GoogleTest and the stand-in host need. Every binary links its runtime
# statically (libgcc, libstdc++ and winpthread), so the module file alone is the whole
# plug-in and imports nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OG_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${OG_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${OG_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${OG_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW sysroot only (and from prefixes the build adds),
# never from the build machine's /usr; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${OG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Libraries built for this target by the project itself (cmake/mingw-libpng.sh) live in OG_MINGW_DEPS.
if(OG_MINGW_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${OG_MINGW_DEPS})
endif()
# Static archives only: an import library would make the programs need zlib1.dll beside them.
set(ZLIB_USE_STATIC_LIBS ON)

# -static also takes winpthread from its archive; without it every binary imports libwinpthread-1.dll.
set(_og_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_og_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_og_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_og_static_runtime}")
# Debian's MinGW runtime archives carry debug sections, which would triple the module's size.
foreach(_og_kind EXE SHARED MODULE)
  set(CMAKE_${_og_kind}_LINKER_FLAGS_RELEASE_INIT "-s")
  set(CMAKE_${_og_kind}_LINKER_FLAGS_MINSIZEREL_INIT "-s")
endforeach()

# Tests and build-time steps run the Windows executables through Wine's 64-bit loader.
# Debian 12 puts no wine64 on the PATH; its `wine` wrapper also prints a hint about the
# missing 32-bit loader on every start, so the loader is used directly where it exists.
find_program(OG_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT OG_WINE64)
  find_program(OG_WINE64 NAMES wine64 wine)
endif()
if(OG_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OG_WINE64})
endif()
