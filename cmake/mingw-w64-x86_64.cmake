# Cross build for Windows x64 with MinGW-w64 (posix thread model), tests run under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DWD_WINDOWS_PREFIX=/path/to/dependency/prefix
#
# WD_WINDOWS_PREFIX (or the environment variable of the same name) is the prefix holding the static
# libraries built for Windows (libcurl, RE2, utf8proc, GoogleTest); scripts/build-windows.sh makes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WD_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${WD_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${WD_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT WD_WINDOWS_PREFIX AND DEFINED ENV{WD_WINDOWS_PREFIX})
  set(WD_WINDOWS_PREFIX "$ENV{WD_WINDOWS_PREFIX}")
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WD_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${WD_MINGW_TRIPLE} ${WD_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable carries its C and C++ runtimes and winpthread: it needs system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test executables and build tools run under Wine (Debian's wine64 loader, else `wine` on PATH).
find_program(WD_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(WD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${WD_WINE})
endif()
