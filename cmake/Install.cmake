# What cmake --install puts where (the folders: cmake/InstallDirs.cmake),
# and the Debian package that CPack makes of the same install:
#   bin/tr917                          the tool
#   lib/<multiarch>/libtr917.so.X.Y.Z  the module, SONAME libtr917.so.X, and
#                  libtr917.so.X, libtr917.so  the links to it (libtr917.so
#                                      is the name a host opens)
#   include/tr917.h                    the public header
#   lib/<multiarch>/pkgconfig/tr917.pc, lib/<multiarch>/cmake/tr917/
#                                      pkg-config and find_package(tr917)
#   share/man/man1/tr917.1.gz, share/doc/tr917/, share/lintian/overrides/
# The win32-driver build installs tr917.sys, tr917.lib, the export list and
# the header into one folder of their own, TR917_WIN32_DIR under the prefix.
if(TR917_TARGET STREQUAL "win32-driver")
  set(TR917_WIN32_DIR "tr917-win32" CACHE STRING
      "Folder under the install prefix for tr917.sys, its import library and tr917.h")
  install(TARGETS tr917 RUNTIME DESTINATION ${TR917_WIN32_DIR} ARCHIVE DESTINATION ${TR917_WIN32_DIR})
  install(FILES include/tr917.h src/win32/tr917.def docs/windows-host.md
          DESTINATION ${TR917_WIN32_DIR})
  return()
endif()

install(TARGETS tr917 EXPORT tr917Targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tr917-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tr917.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The docs, with what Debian asks of every package: a copyright file and a
# changelog (one entry, for the project's version), and lintian's overrides
# for what the one-package layout makes it warn about.
set(TR917_MAINTAINER "TR917 module team <tr917@example.org>" CACHE STRING
    "Maintainer of the Debian package and its changelog")
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
set(TR917_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TR917_CHANGELOG}
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/changelog > ${TR917_CHANGELOG}
  DEPENDS ${PROJECT_BINARY_DIR}/changelog)
add_custom_target(tr917-changelog ALL DEPENDS ${TR917_CHANGELOG})
install(FILES ${TR917_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md docs/tool.md docs/registry.md docs/reliability.md docs/performance.md
              docs/windows-host.md packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides RENAME tr917
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# The manual page, made from the tool's --help by help2man.
find_program(TR917_HELP2MAN help2man REQUIRED)
set(TR917_MAN_PAGE ${PROJECT_BINARY_DIR}/tr917.1.gz)
add_custom_command(OUTPUT ${TR917_MAN_PAGE}
  COMMAND ${TR917_HELP2MAN} --no-info --section 1 --version-string ${PROJECT_VERSION}
          --name "drive the TR917 TV-encoder module on a simulated or a real TR917"
          --include ${PROJECT_SOURCE_DIR}/packaging/tr917.h2m
          --output ${PROJECT_BINARY_DIR}/tr917.1 $<TARGET_FILE:tr917-tool>
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/tr917.1
  DEPENDS tr917-tool ${PROJECT_SOURCE_DIR}/packaging/tr917.h2m
  COMMENT "Manual page tr917.1 from tr917 --help")
# Made by default wherever the tool is (not in the native build, which makes
# the tool only when asked for).
get_target_property(tr917_tool_on_demand tr917-tool EXCLUDE_FROM_ALL)
if(tr917_tool_on_demand)
  add_custom_target(tr917-man DEPENDS ${TR917_MAN_PAGE})
else()
  add_custom_target(tr917-man ALL DEPENDS ${TR917_MAN_PAGE})
endif()
install(FILES ${TR917_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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

# The Debian package (cpack -G DEB in the i386 build): the install above
# under /usr, stripped, its dependencies found by dpkg-shlibdeps, with the
# changelog Debian asks of a package and an ldconfig trigger.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tr917)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TR917_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "module for the TR917 TV encoder, its header and tool")
set(CPACK_PACKAGE_DESCRIPTION [[
The TR917 TV-encoder module as a 32-bit x86 shared library (libtr917.so),
the header tr917.h for hosts that load or link it, pkg-config and CMake
files, and the tr917 command-line tool, which drives the module on a
simulated TR917 and shows the registers, display timing and stored
settings that it programs.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
include(CPack)
