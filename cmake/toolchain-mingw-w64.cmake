# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads)
# toolchain. Programs are linked statically (libstdc++, libgcc, winpthread,
# libgcrypt and libgpg-error built in), so quillet.exe is a single file that
# needs only the DLLs every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLET_MINGW_TRIPLET x86_64-w64-mingw32)
set(QUILLET_MINGW_PREFIX /usr/${QUILLET_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${QUILLET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLET_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW prefix only; programs (Python,
# the emulator) from the host.
set(CMAKE_FIND_ROOT_PATH ${QUILLET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the MinGW packages' .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${QUILLET_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The Windows x64 stack is only 16-byte aligned, yet g++ may spill 32- and
# 64-byte vectors to it with aligned moves; the assembler writes every
# aligned vector move as an unaligned one (no slower on an aligned address),
# so the AVX2 and AVX-512 CRC kernels are safe to use (the macro says so).
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -DQUILLET_UNALIGNED_VECTOR_MOVES")
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Release programs without their symbol tables (about a quarter of the size).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Test programs run through Wine unless the caller names another emulator.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QUILLET_WINE NAMES wine wine64)
  if(QUILLET_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLET_WINE})
  endif()
endif()
