# Cross-compiling for Windows with Debian's mingw-w64 (the POSIX-threads
# variant, for std::thread). TALLY_WIN_ARCH picks x86_64 (the default) or
# i686. The C and C++ runtimes and the threads library are linked into the
# program, so that it needs no DLL but Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED TALLY_WIN_ARCH)
  set(TALLY_WIN_ARCH "$ENV{TALLY_WIN_ARCH}")
endif()
if(NOT TALLY_WIN_ARCH)
  set(TALLY_WIN_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${TALLY_WIN_ARCH})
set(tally_triple ${TALLY_WIN_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${tally_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tally_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tally_triple}-windres)
set(CMAKE_AR ${tally_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${tally_triple}-ranlib CACHE FILEPATH "")

# Libraries and headers of the target only: the mingw sysroot and the
# prefix of the libraries built from source (TALLY_WIN_DEPS).
if(NOT DEFINED TALLY_WIN_DEPS)
  set(TALLY_WIN_DEPS "$ENV{TALLY_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${tally_triple} ${TALLY_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# Windows 7 and later: the wide-character API and the console's UTF-8.
# windows.h without min and max as macros, and without the old winsock.h
# (which winsock2.h replaces).
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN")

# The tests run the Windows programs under Wine.
find_program(TALLY_WINE NAMES wine)
if(TALLY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_WINE})
endif()
