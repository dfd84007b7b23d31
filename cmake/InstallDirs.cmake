# SPDX-License-Identifier: MIT
# Where cmake --install puts things, under any prefix: the GNU folders, with
# the library in its Debian multiarch folder (lib/i386-linux-gnu for the
# product) whatever the prefix, so that the tool finds the module at the same
# place relative to itself in every installed copy.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries (lib/<multiarch>)")
endif()
include(GNUInstallDirs)
