# SPDX-License-Identifier: MIT
# The Windows kit, tr917-win32-<version>.zip (scripts/windows-kit): CPack over
# the two Windows builds, each installing its part as the component kit,
# which a plain cmake --install leaves out:
#   bin/x86/mingw-w64/tr917.sys, lib/x86/mingw-w64/tr917.lib  (win32-driver)
#   bin/x86/msvc/tr917.sys, lib/x86/msvc/tr917.lib            (win32-driver-msvc)
#   symbols/x86/mingw-w64/tr917.sys.debug, symbols/x86/msvc/tr917.pdb
#   README.md, lib/x86/tr917.def, include/tr917.h, samples/host-driver/,
#   docs/, LICENSE.txt, CHANGES.txt, lib/cmake/tr917/         (win32-driver)
#   bin/x86/tr917.exe, the tool                              (win32-host,
#                                                 tools/tr917/windows.cmake)
# The mingw-w64 build holds the CPack configuration; TR917_KIT_MSVC_BUILD
# names the Microsoft-ABI build it packs beside itself, TR917_KIT_HOST_BUILD
# the build of the tool.
if(MSVC)
  set(kit_toolchain msvc)
else()
  set(kit_toolchain mingw-w64)
endif()
# The kit's own documents (packaging/windows-kit/: its README and Windows
# notes, with this version filled in), beside the settings reference below;
# the notes go into both builds' plain install too (cmake/Install.cmake).
set(kit_docs ${PROJECT_BINARY_DIR}/kit-docs)
configure_file(packaging/windows-kit/README.md.in ${kit_docs}/README.md @ONLY)
configure_file(packaging/windows-kit/docs/windows-host.md ${kit_docs}/windows-host.md @ONLY)
install(TARGETS tr917
  RUNTIME DESTINATION bin/x86/${kit_toolchain} COMPONENT kit EXCLUDE_FROM_ALL
  ARCHIVE DESTINATION lib/x86/${kit_toolchain} COMPONENT kit EXCLUDE_FROM_ALL)
# The debug file each image's CodeView record names: the PDB of the
# Microsoft-ABI build, the DWARF file of the mingw-w64 build.
if(MSVC)
  install(FILES $<TARGET_PDB_FILE:tr917> DESTINATION symbols/x86/msvc
          COMPONENT kit EXCLUDE_FROM_ALL)
else()
  install(FILES $<TARGET_FILE:tr917>.debug DESTINATION symbols/x86/mingw-w64
          COMPONENT kit EXCLUDE_FROM_ALL)
endif()
if(MSVC)
  return()
endif()

install(FILES src/win32/tr917.def DESTINATION lib/x86 COMPONENT kit EXCLUDE_FROM_ALL)
install(FILES include/tr917.h DESTINATION include COMPONENT kit EXCLUDE_FROM_ALL)
install(DIRECTORY samples/host-driver DESTINATION samples COMPONENT kit EXCLUDE_FROM_ALL)
install(FILES ${kit_docs}/README.md DESTINATION . COMPONENT kit EXCLUDE_FROM_ALL)
install(FILES ${kit_docs}/windows-host.md docs/settings.md DESTINATION docs
        COMPONENT kit EXCLUDE_FROM_ALL)
# The licence (the kit holds nothing of the GPL-licensed decoder) and the
# kit's change log, whose top entry names this version (cmake/Versions.cmake
# checks it).
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT kit EXCLUDE_FROM_ALL)
install(FILES packaging/windows-kit/CHANGES.txt DESTINATION . COMPONENT kit EXCLUDE_FROM_ALL)

include(CMakePackageConfigHelpers)
set(kit_cmake ${PROJECT_BINARY_DIR}/kit-cmake)
configure_package_config_file(packaging/windows-kit/tr917-config.cmake.in
  ${kit_cmake}/tr917-config.cmake INSTALL_DESTINATION lib/cmake/tr917)
# The version file records this build's pointer size: a 64-bit consumer is
# refused.
write_basic_package_version_file(${kit_cmake}/tr917-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${kit_cmake}/tr917-config.cmake ${kit_cmake}/tr917-config-version.cmake
        DESTINATION lib/cmake/tr917 COMPONENT kit EXCLUDE_FROM_ALL)

set(TR917_KIT_MSVC_BUILD "${PROJECT_SOURCE_DIR}/build/win-driver-msvc" CACHE PATH
    "The Microsoft-ABI build (win32-driver-msvc preset) that the Windows kit packs")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tr917-win32)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tr917-win32-${PROJECT_VERSION})
set(TR917_KIT_HOST_BUILD "${PROJECT_SOURCE_DIR}/build/win-host" CACHE PATH
    "The build of tr917.exe (win32-host preset) that the Windows kit packs")
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};tr917;kit;/" "${TR917_KIT_MSVC_BUILD};tr917;kit;/"
    "${TR917_KIT_HOST_BUILD};tr917;kit;/")
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/WindowsKitConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/WindowsKitSourceConfig.cmake)
include(CPack)
