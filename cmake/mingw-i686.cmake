# Cross build for 32-bit Windows with mingw-w64 (the -posix compilers, whose
# C++ runtime has std::thread).  Programs built with it run under Wine:
#
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZUV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUV_MINGW_TRIPLE}-windres)

# Programs carry their C and C++ runtimes (and winpthreads) inside, so they
# run with nothing but the system DLLs; zuv.dll is linked the same way.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${ZUV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and test discovery) run through Wine.
find_program(ZUV_WINE NAMES wine wine-stable)
if(ZUV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUV_WINE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
