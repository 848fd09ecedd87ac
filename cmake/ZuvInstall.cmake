# Installation: the shared library, its headers, the zuv command and its
# manual page, a pkg-config file and a CMake package (find_package(zuv)
# gives the imported target zuv::zuv).
#
#   cmake --install build --prefix /usr/local
#
# Components: Runtime (the library and the command) and Development (the
# headers, the unversioned library link and the package files).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZUV_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zuv")

install(TARGETS zuv EXPORT zuvTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

install(FILES "${PROJECT_SOURCE_DIR}/include/zuv.h" "${PROJECT_SOURCE_DIR}/include/zuv.hpp"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT Development)

# The command and its manual page, where the command is built.
if(TARGET zuv_tool)
  install(TARGETS zuv_tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
  if(EXISTS "${PROJECT_SOURCE_DIR}/tools/zuv.1")
    install(FILES "${PROJECT_SOURCE_DIR}/tools/zuv.1"
      DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Runtime)
  endif()
endif()

# --- CMake package ------------------------------------------------------------
install(EXPORT zuvTargets NAMESPACE zuv:: FILE zuvTargets.cmake
  DESTINATION "${ZUV_INSTALL_CMAKEDIR}" COMPONENT Development)
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/zuvConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/zuvConfig.cmake"
  INSTALL_DESTINATION "${ZUV_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zuvConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zuvConfig.cmake" "${PROJECT_BINARY_DIR}/zuvConfigVersion.cmake"
  DESTINATION "${ZUV_INSTALL_CMAKEDIR}" COMPONENT Development)

# --- pkg-config -----------------------------------------------------------------
# The prefix is the one of the installation, which `cmake --install --prefix`
# may change after configuration: the file is completed when it is installed.
# Relative directories are written below ${prefix}, absolute ones as given.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZUV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZUV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
#
# A program linked with `pkg-config --libs zuv` finds the library where it
# was installed (a run path), so that it runs without ldconfig or
# LD_LIBRARY_PATH, unless that is a folder the dynamic loader searches in
# any case.
set(ZUV_PC_PREFIX "@ZUV_PC_PREFIX@") # both left for ZuvPkgConfig.cmake
set(ZUV_PC_RPATH "@ZUV_PC_RPATH@")
configure_file("${CMAKE_CURRENT_LIST_DIR}/zuv.pc.in" "${PROJECT_BINARY_DIR}/zuv.pc.stage" @ONLY)
set(zuv_loader_dirs "")
if(NOT WIN32 AND NOT APPLE)
  set(zuv_loader_dirs /lib /usr/lib /lib64 /usr/lib64)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    list(APPEND zuv_loader_dirs
      "/lib/${CMAKE_LIBRARY_ARCHITECTURE}" "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
endif()
install(CODE "
  set(ZUV_PC_STAGE \"${PROJECT_BINARY_DIR}/zuv.pc.stage\")
  set(ZUV_PC_FILE \"${PROJECT_BINARY_DIR}/zuv.pc\")
  set(ZUV_PC_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(ZUV_PC_LOADER_DIRS \"${zuv_loader_dirs}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/ZuvPkgConfig.cmake\")
" COMPONENT Development)
install(FILES "${PROJECT_BINARY_DIR}/zuv.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT Development)
