# Cross build for WebAssembly (wasm32-wasi) with Debian's clang, lld,
# wasi-libc and the wasm32 builds of libc++ and compiler-rt:
#
#   apt-get install clang lld wasi-libc libc++-14-dev-wasm32 \
#       libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
#   cmake -S . -B build-wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake
#   cmake --build build-wasm --target zuv_wasm
#
# The kernels are chosen here, at compile time: the sse2 ones over SIMD128
# (ZUV_WASM_SIMD, the default) or the portable ones.
# The tests, the command and the benchmarks stay native; zuv_wasm
# (js/wasm/CMakeLists.txt) links the library's objects into js/dist/zuv.wasm.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(ZUV_WASM_TRIPLE wasm32-wasi)
find_program(ZUV_WASM_CLANG NAMES clang-14 clang REQUIRED)
find_program(ZUV_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${ZUV_WASM_CLANG})
set(CMAKE_CXX_COMPILER ${ZUV_WASM_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${ZUV_WASM_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ZUV_WASM_TRIPLE})
# Platform/WASI.cmake beside this file.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

# No exceptions or RTTI in the library; a wasm32 libc++ without threads.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
# The sse2 build of the block code over SIMD128, through the SSE2
# intrinsics of js/wasm/sse2 (every current browser and Node 16 on run
# SIMD128): faster than the portable build by a fifth (decoding) to four
# times (EUC-JP to Shift_JIS, detection).  -DZUV_WASM_SIMD=OFF: the portable
# build, for engines without SIMD128.
set(ZUV_WASM_SIMD ON CACHE BOOL "wasm32: the sse2 kernels over SIMD128 (OFF: portable)")
if(ZUV_WASM_SIMD)
  # Bulk memory (memory.copy for the copies of unknown length): every
  # engine with SIMD128 has it; bytes to bytes into UTF-8 1.04 to 1.7 GB/s.
  string(APPEND CMAKE_CXX_FLAGS_INIT
    " -msimd128 -mbulk-memory -D__SSE2__=1 -I${CMAKE_CURRENT_LIST_DIR}/../js/wasm/sse2")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
# Compiler checks link a program: a command module, which needs no exports.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ZUV_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZUV_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(ZUV_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(ZUV_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
