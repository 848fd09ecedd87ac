# Installs the build into a fresh prefix and builds programs outside the
# build against it: C ones through pkg-config and C++ ones through
# find_package(zuv), among them the README's two examples as written there.
# Then checks what they print.  The programs run without LD_LIBRARY_PATH
# (and the prefix is in no ldconfig cache): they find the library as
# installed.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... [variables below] -P install_test.cmake
#
# BUILD_DIR, CONFIG       the build to install and its configuration
# WORK_DIR                scratch directory, emptied first
# GENERATOR, MAKE_PROGRAM, C_COMPILER, CXX_COMPILER, SANITIZE
#                         how to build the two programs
# PKG_CONFIG              pkg-config, or empty: that program is then skipped
# LIBDIR, INCLUDEDIR, BINDIR, MANDIR   the install directories, relative
# LIB_FILE, LIB_SONAME, LIB_LINKER     file names of the shared library
# TOOL                    file name of the command, empty when not built
# MAN                     whether the manual page is installed
# VERSION                 the project version
# README                  README.md, whose C and C++ examples are built
cmake_minimum_required(VERSION 3.20)

set(here "${CMAKE_CURRENT_LIST_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(moved "${WORK_DIR}/moved")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
unset(ENV{LD_LIBRARY_PATH})

# Runs a command; stops with its output when it fails.  The standard output
# goes into the variable named by OUT.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUT" "COMMAND")
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${arg_COMMAND}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}${err}")
  endif()
  if(arg_OUT)
    set(${arg_OUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_equal what got want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}:\n  got  '${got}'\n  want '${want}'")
  endif()
endfunction()

# Writes to `file` the first code block of README.md in language `lang`
# after the line that starts with `marker`.
function(readme_example marker lang file)
  file(READ "${README}" text)
  string(FIND "${text}" "\n${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md: no line starting with '${marker}'")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  set(fence "```${lang}\n")
  string(FIND "${text}" "${fence}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md: no ${lang} example after '${marker}'")
  endif()
  string(LENGTH "${fence}" n)
  math(EXPR at "${at} + ${n}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "```" end)
  string(SUBSTRING "${text}" 0 ${end} code)
  file(WRITE "${file}" "${code}")
endfunction()

# --- the installation -----------------------------------------------------------
set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
run(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args})

set(files
  "${INCLUDEDIR}/zuv.h" "${INCLUDEDIR}/zuv.hpp"
  "${LIBDIR}/${LIB_FILE}"
  "${LIBDIR}/pkgconfig/zuv.pc"
  "${LIBDIR}/cmake/zuv/zuvConfig.cmake" "${LIBDIR}/cmake/zuv/zuvConfigVersion.cmake"
  "${LIBDIR}/cmake/zuv/zuvTargets.cmake")
if(TOOL)
  list(APPEND files "${BINDIR}/${TOOL}")
endif()
if(MAN)
  list(APPEND files "${MANDIR}/man1/zuv.1")
endif()
foreach(f IN LISTS files)
  if(NOT EXISTS "${prefix}/${f}" OR IS_SYMLINK "${prefix}/${f}")
    message(FATAL_ERROR "not installed as a file: ${f}")
  endif()
endforeach()

# libzuv.so -> libzuv.so.1 -> libzuv.so.1.0.0
foreach(link_target IN ITEMS "${LIB_LINKER}:${LIB_SONAME}" "${LIB_SONAME}:${LIB_FILE}")
  string(REPLACE ":" ";" pair "${link_target}")
  list(GET pair 0 link)
  list(GET pair 1 target)
  if(NOT IS_SYMLINK "${prefix}/${LIBDIR}/${link}")
    message(FATAL_ERROR "not a link: ${LIBDIR}/${link}")
  endif()
  file(READ_SYMLINK "${prefix}/${LIBDIR}/${link}" got)
  expect_equal("${LIBDIR}/${link}" "${got}" "${target}")
endforeach()

if(TOOL)
  run(COMMAND "${prefix}/${BINDIR}/${TOOL}" --version OUT out)
  expect_equal("${TOOL} --version" "${out}" "zuv ${VERSION}\n")
endif()

# --- the C program, through pkg-config ------------------------------------------
set(skipped "")
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  unset(ENV{PKG_CONFIG_LIBDIR})
  set(pc "${PKG_CONFIG}")
  run(COMMAND ${pc} --modversion zuv OUT out)
  expect_equal("pkg-config --modversion" "${out}" "${VERSION}\n")
  # The prefix of the installation, not the one configured.
  run(COMMAND ${pc} --variable=prefix zuv OUT out)
  expect_equal("pkg-config --variable=prefix" "${out}" "${prefix}\n")
  run(COMMAND ${pc} --variable=libdir zuv OUT libdir)
  string(STRIP "${libdir}" libdir)
  run(COMMAND ${pc} --cflags --libs zuv OUT flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")

  # An instrumented library needs the C++ sanitizer runtimes: the C program
  # is then compiled as C but linked by the C++ driver.
  set(cc "${C_COMPILER}")
  set(lang)
  if(SANITIZE)
    set(cc "${CXX_COMPILER}" "-fsanitize=${SANITIZE}")
    set(lang -x c)
  endif()
  # No run path but the one pkg-config gives.
  set(exe "${WORK_DIR}/c_consumer")
  run(COMMAND ${cc} -std=c99 -Wall -Wextra -Wpedantic -Werror ${lang}
              "${here}/consumer_c/main.c" -x none ${flags} -o "${exe}")
  run(COMMAND "${exe}" OUT out)
  expect_equal("C program" "${out}" "convert 16 93 fa 96 7b 8c ea 0a\ncheck 64\n")

  # The README's: cc app.c $(pkg-config --cflags --libs zuv).
  readme_example("C (`cc app.c" c "${WORK_DIR}/app.c")
  set(exe "${WORK_DIR}/readme_c")
  run(COMMAND ${cc} -Wall -Wextra -Werror ${lang} "${WORK_DIR}/app.c" -x none ${flags}
              -o "${exe}")
  run(COMMAND "${exe}" OUT out)
  expect_equal("README's C program" "${out}" "read as 0x10, wrote 7 bytes\ncheck: 0x40\n")
else()
  set(skipped "zuv install test: skipped the pkg-config program: no pkg-config")
endif()

# --- the C++ program, through find_package, from a moved installation -----------
# The package files must find everything relative to where they are.
file(RENAME "${prefix}" "${moved}")
set(build "${WORK_DIR}/cpp_consumer")
set(gen_args -G "${GENERATOR}")
if(MAKE_PROGRAM)
  list(APPEND gen_args "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run(COMMAND "${CMAKE_COMMAND}" -S "${here}/consumer_cpp" -B "${build}" ${gen_args}
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
            "-DCMAKE_PREFIX_PATH=${moved}" "-DEXPECTED_PREFIX=${moved}"
            "-DSANITIZE=${SANITIZE}")
run(COMMAND "${CMAKE_COMMAND}" --build "${build}" ${config_args})
set(exe "${build}/consumer")
if(CONFIG AND EXISTS "${build}/${CONFIG}/consumer")
  set(exe "${build}/${CONFIG}/consumer")
endif()
run(COMMAND "${exe}" OUT out)
expect_equal("C++ program" "${out}" "convert EUC 1b 24 42 46 7c 4b 5c 38 6c 1b 28 42 0a\ncheck SJIS\n")

# The README's, in a project that asks for C++14: zuv::zuv raises it to
# what zuv.hpp needs.
readme_example("C++ (`find_package" cpp "${WORK_DIR}/app.cpp")
set(build "${WORK_DIR}/readme_cpp")
run(COMMAND "${CMAKE_COMMAND}" -S "${here}/readme_cpp" -B "${build}" ${gen_args}
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
            "-DCMAKE_PREFIX_PATH=${moved}" -DCMAKE_CXX_STANDARD=14
            "-DREADME_CPP=${WORK_DIR}/app.cpp" "-DSANITIZE=${SANITIZE}")
run(COMMAND "${CMAKE_COMMAND}" --build "${build}" ${config_args})
set(exe "${build}/app")
if(CONFIG AND EXISTS "${build}/${CONFIG}/app")
  set(exe "${build}/${CONFIG}/app")
endif()
run(COMMAND "${exe}" OUT out)
expect_equal("README's C++ program" "${out}" "EUC, 7 bytes\nJIS\n")

if(skipped)
  message("${skipped}")
endif()
