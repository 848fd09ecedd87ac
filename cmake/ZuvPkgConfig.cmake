# Completes zuv.pc when it is installed (included by the install script of
# ZuvInstall.cmake), for the prefix of the installation:
#
# ZUV_PC_STAGE, ZUV_PC_FILE   the configured file and the one to write
# ZUV_PC_INSTALL_LIBDIR       the library folder, relative to the prefix or absolute
# ZUV_PC_LOADER_DIRS          the folders the dynamic loader searches in any case
#                             (empty where run paths are not used)
#
# A program linked with `pkg-config --libs zuv` gets a run path to the
# library's folder, so that it runs without ldconfig or LD_LIBRARY_PATH,
# unless that folder is one of ZUV_PC_LOADER_DIRS.
set(ZUV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(ZUV_PC_RPATH "")
if(ZUV_PC_LOADER_DIRS)
  set(base "${CMAKE_INSTALL_PREFIX}")
  if(base STREQUAL "")
    set(base /) # --prefix /
  endif()
  cmake_path(ABSOLUTE_PATH ZUV_PC_INSTALL_LIBDIR BASE_DIRECTORY "${base}" NORMALIZE
             OUTPUT_VARIABLE libdir)
  string(REGEX REPLACE "(.)/+$" "\\1" libdir "${libdir}")
  list(FIND ZUV_PC_LOADER_DIRS "${libdir}" at) # the install script runs without policies
  if(at EQUAL -1)
    set(ZUV_PC_RPATH "-Wl,-rpath,\${libdir} ")
  endif()
endif()
configure_file("${ZUV_PC_STAGE}" "${ZUV_PC_FILE}" @ONLY)
