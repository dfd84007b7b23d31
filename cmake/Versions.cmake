# SPDX-License-Identifier: MIT
# The project's version is set once, in project() of CMakeLists.txt; the
# files that carry it as text must agree, or the configure step fails:
#   include/tr917.h                TR917_VERSION_MAJOR, _MINOR, _PATCH
#   packaging/windows-kit/CHANGES.txt  the Windows kit's change log, whose
#                                  top entry is "tr917 (X.Y.Z) ..."
# (debian/changelog is checked by cmake/Install.cmake.) Included after
# project(); also a script, for the test that shows it refuses a mismatch:
#   cmake -DPROJECT_VERSION=X.Y.Z -DTR917_VERSION_SOURCE=DIR -P cmake/Versions.cmake
if(NOT DEFINED TR917_VERSION_SOURCE)
  set(TR917_VERSION_SOURCE ${PROJECT_SOURCE_DIR})
endif()
string(REPLACE "." ";" tr917_version_parts "${PROJECT_VERSION}")
set(tr917_header ${TR917_VERSION_SOURCE}/include/tr917.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tr917_header}
             ${TR917_VERSION_SOURCE}/packaging/windows-kit/CHANGES.txt)
file(STRINGS ${tr917_header} tr917_version_lines REGEX "^#define TR917_VERSION_")
foreach(part MAJOR MINOR PATCH)
  list(POP_FRONT tr917_version_parts want)
  set(found "")
  foreach(line ${tr917_version_lines})
    if(line MATCHES "^#define TR917_VERSION_${part} ([0-9]+)$")
      set(found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT found STREQUAL want)
    message(FATAL_ERROR "include/tr917.h has TR917_VERSION_${part} '${found}', not ${want}: "
                        "its three numbers must be ${PROJECT_VERSION}, the version of project()")
  endif()
endforeach()


file(STRINGS ${TR917_VERSION_SOURCE}/packaging/windows-kit/CHANGES.txt tr917_kit_changes
     LIMIT_COUNT 1)
if(NOT tr917_kit_changes MATCHES "^tr917 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/windows-kit/CHANGES.txt begins with '${tr917_kit_changes}': "
                      "its top entry must be of version ${PROJECT_VERSION}, the version of "
                      "project()")
endif()
