# SPDX-License-Identifier: MIT
# The Windows kernel image with the Microsoft ABI (the win32-driver-msvc
# preset: clang-cl and lld-link, cmake/toolchain-win32-msvc.cmake), compiled
# and linked as the Microsoft toolchain builds a kernel-mode export driver.
# Included by cmake/KernelFlags.cmake; replaces the gcc flags there with the
# Microsoft compiler's, each for the same reason:
#   /W4 /WX                   all the usual warnings, as errors
#   /X                        no standard include path: no SDK or WDK header,
#                             only the compiler's own stddef.h and stdint.h
#   /Zl                       no default C runtime library named in the
#                             objects
#   /GS-                      no security cookie (__security_check_cookie)
#   /GR- /EHs-c-              no RTTI, no exceptions (what /kernel implies;
#                             clang-cl does not take /kernel itself)
#   /Zc:threadSafeInit-       no guarded statics (_Init_thread_header)
#   /volatile:ms              a volatile access of an aligned word is whole,
#                             with acquire/release semantics: StoreWord's
#                             Microsoft form (src/interface/store_word.h)
#   /Gy                       each function in a section of its own
#   /Z7                       CodeView debug information in the objects, for
#                             the PDB (which records each compiler command
#                             line, folders included: the same sources give
#                             the same PDB and image in the same build folder)
#   -mgeneral-regs-only       no x87, MMX or SSE code (the FPU state is the
#                             caller's), as in the gcc build
#   -mno-stack-arg-probe      no __chkstk call in a large frame, and
#   -Wframe-larger-than=2048  no large frame (the kernel stack is 12 KiB)
# and, so that the module's code stays what the Microsoft compiler itself
# accepts, which has none of gcc's builtins, attributes or extensions:
#   -Wgnu -Wlanguage-extension-token  GNU syntax (statement expressions,
#                             ?:, case ranges, zero-length arrays, __asm__,
#                             ...) is an error under /WX
#   /FI gnu_poison.h          the GNU builtins and keywords by name
#                             (src/win32/gnu_poison.h): their use is an
#                             error at the line that uses it
# and check-portable-source (cmake/check-portable-source), run on every
# build of the image, finds any other __builtin_, __atomic_ or __sync_ name
# in the module's code after preprocessing.
#
# The image is linked by lld-link:
#   /DRIVER /SUBSYSTEM:NATIVE,6.01 /ENTRY:DriverEntry  a kernel-mode image
#                             for Windows 7 and later (the OS and subsystem
#                             versions, as in the mingw-w64 image) whose
#                             entry is DriverEntry (stdcall, _DriverEntry@8)
#   /DLL /DEF:tr917.def       an export driver, DeviceGetInterface its one
#                             export; /IMPLIB gives tr917.lib
#   /NODEFAULTLIB             nothing but the objects and the kernel's import
#                             library: a runtime helper (memset, _alldiv,
#                             __chkstk, ...) is an undefined symbol
#   ntoskrnl.lib              the kernel's import library, made by
#                             llvm-dlltool from the module's own list of the
#                             five services it calls (src/win32/ntoskrnl.def)
#   /BASE:0x10000 /DYNAMICBASE /NXCOMPAT  as the gcc image
#   /VERSION:MAJOR.MINOR      the PE header's image version (the target's
#                             VERSION property)
#   /Brepro                   the time stamp (and the PDB's GUID) a hash of
#                             the image: the same sources give the same image,
#                             another image another stamp
#   /DEBUG /PDBALTPATH:%_PDB% the PDB, tr917.pdb beside the image (CMake's
#                             /pdb:), from the objects' CodeView (/Z7); the
#                             image's CodeView record names it by its bare
#                             name, no folder of the build machine. (The PDB
#                             holds the public symbols the image check reads;
#                             with a PDB lld-link writes no COFF symbol table.)
#   /MANIFEST:NO /INCREMENTAL:NO /OPT:REF /OPT:ICF  a plain image
# and after the link the PE checksum (lld-link 14 has no /RELEASE).
set(TR917_KERNEL_CXX_FLAGS
    /W4 /WX /X /Zl /GS- /GR- /EHs-c- /Zc:threadSafeInit- /volatile:ms /Gy /Z7
    /clang:-mgeneral-regs-only /clang:-mno-stack-arg-probe -Wframe-larger-than=2048
    -Wgnu -Wlanguage-extension-token
    "/FI${PROJECT_SOURCE_DIR}/src/win32/gnu_poison.h")

set(TR917_KERNEL_IMAGE_LINK_FLAGS
    /DRIVER /SUBSYSTEM:NATIVE,${TR917_WINDOWS_MAJOR}.0${TR917_WINDOWS_MINOR}
    /ENTRY:DriverEntry /NODEFAULTLIB
    /BASE:0x10000 /DYNAMICBASE /NXCOMPAT /Brepro /DEBUG /PDBALTPATH:%_PDB%
    /MANIFEST:NO /INCREMENTAL:NO /OPT:REF /OPT:ICF)
# No C runtime: no /MD or /MT, so no _DLL or _MT either.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# tr917_kernel_image(TARGET DEF_FILE CORE): as the gcc build's (KernelFlags.cmake).
function(tr917_kernel_image target def_file core)
  set(kernel_def ${PROJECT_SOURCE_DIR}/src/win32/ntoskrnl.def)
  set(kernel_lib ${CMAKE_CURRENT_BINARY_DIR}/ntoskrnl.lib)
  add_custom_command(OUTPUT ${kernel_lib}
    COMMAND ${TR917_DLLTOOL} -m i386 -k -d ${kernel_def} -l ${kernel_lib}
    DEPENDS ${kernel_def}
    COMMENT "The kernel's import library, from src/win32/ntoskrnl.def")
  add_custom_target(${target}_kernel_lib DEPENDS ${kernel_lib})

  get_target_property(core_sources ${core} SOURCES)
  file(GLOB_RECURSE module_headers CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/include/*.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/portable-source.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-portable-source ${CMAKE_CXX_COMPILER}
            ${PROJECT_SOURCE_DIR} ${core_sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${core_sources} ${module_headers} ${PROJECT_SOURCE_DIR}/cmake/check-portable-source
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "No GNU builtin in the module's code")
  add_custom_target(${target}_portable_source DEPENDS ${stamp})

  add_dependencies(${target} ${target}_kernel_lib ${target}_portable_source)
  target_link_options(${target} PRIVATE ${TR917_KERNEL_IMAGE_LINK_FLAGS}
    "/DEF:${def_file}")
  target_link_libraries(${target} PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${core}>" ${kernel_lib})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  # lld-link 14 has no /RELEASE: the PE checksum is written after the link
  # (samples/host-driver/pe-checksum; the stamp is /Brepro's).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TR917_PE_CHECKSUM} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
