# SPDX-License-Identifier: MIT
# What cmake --install puts where (the folders: cmake/InstallDirs.cmake),
# which the Debian packages (debian/) split into three:
#   bin/tr917                          the tool
#   lib/<multiarch>/libtr917.so.X.Y.Z  the module, SONAME libtr917.so.X, and
#                  libtr917.so.X, libtr917.so  the links to it (libtr917.so.X
#                                      is the name a host opens, libtr917.so
#                                      the one it links with)
#   include/tr917.h                    the public header
#   lib/<multiarch>/pkgconfig/tr917.pc, lib/<multiarch>/cmake/tr917/
#                                      pkg-config and find_package(tr917)
#   share/man/man1/tr917.1, tr917-SUB.1  the manual (man/)
#   share/doc/tr917/README.md, docs/   the documents, with their pictures
# The win32-driver build installs tr917.sys, tr917.lib, the export list and
# the header into one folder of their own, TR917_WIN32_DIR under the prefix;
# its component kit is the Windows kit's layout (cmake/WindowsKit.cmake).
if(TR917_TARGET STREQUAL "win32-driver")
  set(TR917_WIN32_DIR "tr917-win32" CACHE STRING
      "Folder under the install prefix for tr917.sys, its import library and tr917.h")
  install(TARGETS tr917 RUNTIME DESTINATION ${TR917_WIN32_DIR} ARCHIVE DESTINATION ${TR917_WIN32_DIR})
  install(FILES include/tr917.h src/win32/tr917.def DESTINATION ${TR917_WIN32_DIR})
  include(cmake/WindowsKit.cmake)
  # The notes for a host driver author, as the kit has them.
  install(FILES ${PROJECT_BINARY_DIR}/kit-docs/windows-host.md DESTINATION ${TR917_WIN32_DIR})
  return()
endif()

install(TARGETS tr917 EXPORT tr917Targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tr917-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tr917.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The documents: the README and docs/ in the same layout as in the source
# tree, so that the README's references (docs/tool.md, ...) hold where they
# are installed.
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB TR917_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${TR917_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The release: its version is the project's; its date and text are those of
# the top entry of debian/changelog, which must name the same version.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog TR917_CHANGELOG_LINES)
list(GET TR917_CHANGELOG_LINES 0 TR917_CHANGELOG_HEAD)
if(NOT TR917_CHANGELOG_HEAD MATCHES "^tr917 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog begins with '${TR917_CHANGELOG_HEAD}': its top "
                      "entry must be of version ${PROJECT_VERSION}, the version of project()")
endif()
foreach(line ${TR917_CHANGELOG_LINES})
  if(line MATCHES "^ -- .*>  (.*)$")
    set(TR917_RELEASE_DATE ${CMAKE_MATCH_1})
    break()
  endif()
endforeach()

# The manual pages (man/).
add_subdirectory(${PROJECT_SOURCE_DIR}/man ${PROJECT_BINARY_DIR}/man)

# tr917.pc names the prefix that the install is made under (cmake --install
# --prefix may differ from the configured one), so it is written at install
# time from a template that holds everything else.
set(TR917_PC_PREFIX "@TR917_PC_PREFIX@")
configure_file(packaging/tr917.pc.in ${PROJECT_BINARY_DIR}/tr917.pc.in @ONLY)
install(CODE "
  set(TR917_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/tr917.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${PROJECT_BINARY_DIR}/tr917.pc.in\" \"\${pc}\" @ONLY)")

# find_package(tr917): the imported target tr917::tr917 (header and
# library), relocatable, for hosts of the same pointer size and major version.
include(CMakePackageConfigHelpers)
set(TR917_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tr917)
install(EXPORT tr917Targets NAMESPACE tr917:: DESTINATION ${TR917_CMAKE_DIR})
configure_package_config_file(packaging/tr917Config.cmake.in
  ${PROJECT_BINARY_DIR}/tr917Config.cmake INSTALL_DESTINATION ${TR917_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tr917ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tr917Config.cmake ${PROJECT_BINARY_DIR}/tr917ConfigVersion.cmake
        DESTINATION ${TR917_CMAKE_DIR})

# The Debian packages (libtr917-1, libtr917-dev, tr917) are built from the
# same install by debian/rules: dpkg-buildpackage -b -ai386.
