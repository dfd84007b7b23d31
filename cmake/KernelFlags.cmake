# SPDX-License-Identifier: MIT
# The one place that says how the module's own code is compiled: kernel-mode
# discipline, no C or C++ runtime. Every flag is here for a reason:
#   -ffreestanding                  no hosted library assumptions, no builtins
#   -fno-exceptions -fno-rtti       no unwinding tables or type_info
#   -fno-threadsafe-statics         no __cxa_guard_* calls
#   -fno-stack-protector            no __stack_chk_fail, whatever CXXFLAGS
#                                   say (Debian's build flags ask for
#                                   -fstack-protector-strong)
#   -U_FORTIFY_SOURCE               no __memcpy_chk and the like (Debian's
#                                   -D_FORTIFY_SOURCE=2); the code includes
#                                   no C library header, and it stays so
#   -fno-asynchronous-unwind-tables no .eh_frame for the kernel image
#   -fno-tree-loop-distribute-patterns  gcc must not turn loops into memset
#   -fno-jump-tables                switch tables would need data relocations
set(TR917_KERNEL_CXX_FLAGS
    -ffreestanding
    -fno-exceptions
    -fno-rtti
    -fno-threadsafe-statics
    -fno-stack-protector
    -U_FORTIFY_SOURCE
    -fno-asynchronous-unwind-tables
    -fno-jump-tables
    -fno-common
    -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror)
# -fno-tree-loop-distribute-patterns is gcc's own: clang, which builds the
# module only for the fuzz targets (the fuzz preset), rejects it. That build
# is no kernel image, so a memset that clang makes of a loop there is served
# by the C library; the product and the Windows image are built by gcc, and
# scripts/check-core-symbols checks what they call.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TR917_KERNEL_CXX_FLAGS -fno-tree-loop-distribute-patterns)
endif()

function(tr917_kernel_target target)
  target_compile_options(${target} PRIVATE ${TR917_KERNEL_CXX_FLAGS})
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# ---------------------------------------------------------------------------
# Windows kernel image (TR917_TARGET win32-driver, mingw-w64 i686; the
# Microsoft-ABI build of the same target, clang-cl and lld-link, is in
# cmake/KernelFlagsMsvc.cmake).
# The flags above hold for this target too; these are added because gcc for
# Windows has runtime habits of its own that a kernel image cannot serve:
#   -mno-stack-arg-probe      no ___chkstk_ms call in a frame above 4 KiB;
#                             the kernel stack is small, frames stay small
#   -fno-stack-check          no probing of the stack either
#   -Wframe-larger-than=2048  (an error, with -Werror) keeps them small: the
#                             whole kernel stack of a 32-bit thread is 12 KiB
#                             and the host's frames lie below the module's
#   -mgeneral-regs-only       no x87, MMX or SSE code: kernel code may not
#                             touch the FPU state without saving it
#   -fno-unwind-tables        no .eh_frame (the dw2 unwinder is not there)
#   -fno-ident                no compiler version string in .rdata
#   -fdebug-prefix-map        the source and build folders under fixed names
#                             in the debug information: the same sources give
#                             the same debug file, and so the same GUID,
#                             wherever they are built
# (The usual leading underscore of i386 Windows symbols stays: the kernel's
# import library names its services _Name@N.)
# The image itself is linked by tr917_kernel_image():
#   -nostdlib                 no crt2/dllcrt2 start-up code, no libgcc, no
#                             libmingw32/msvcrt: nothing but tr917_core and
#                             the kernel's import library; a 64-bit division
#                             helper, __main, atexit or any other runtime
#                             symbol is an undefined reference and fails the
#                             link
#   -shared                   a relocatable image with a .reloc section, as
#                             the kernel's loader rebases every driver
#   --subsystem native        subsystem 1, a kernel-mode image
#   --entry _DriverEntry@8    the image entry: DriverEntry, stdcall, with the
#                             kernel's two arguments; --require-defined makes
#                             its absence a link error (ld only warns)
#   --disable-stdcall-fixup   a call whose convention does not match the
#                             definition (_ZwClose against _ZwClose@4) fails
#                             the link instead of being bound with a warning
#                             and unbalancing the stack at run time
#   --image-base 0x10000      the usual base of a driver (it is rebased)
#   --exclude-all-symbols     nothing exported but what the .def file names
#   --disable-auto-import, --disable-runtime-pseudo-reloc
#                             no pseudo-relocations, which would need the
#                             mingw runtime's relocator
#   --dynamicbase --nxcompat  relocatable, data not executable
#   --build-id                a debug directory with a CodeView (RSDS)
#                             record: a GUID, the hash of the linked image,
#                             and age 1, by which a debugger knows this
#                             build's debug file
#   --major/minor-os-version, --major/minor-subsystem-version 6.1
#                             the oldest Windows the image is for (Windows 7),
#                             the same in the Microsoft-ABI image
#   --no-insert-timestamp     no time of the link in the image: the same
#                             sources give the same image (the post-link step
#                             below writes a stamp made from its bytes)
#   -lntoskrnl                the kernel's import library (mingw-w64), for the
#                             five registry services; and not CMake's usual
#                             Windows libraries (kernel32, user32, ...), which
#                             a kernel image cannot import from
# What both Windows images share:
#   TR917_WINDOWS_MAJOR/MINOR  the oldest Windows they are for, 6.1 (Windows 7),
#                             as the PE header's OS and subsystem versions
#   TR917_BUILD_NUMBER        the fourth part of the version resource's
#                             FileVersion (MAJOR.MINOR.PATCH.BUILD), given by
#                             whoever builds a release (-DTR917_BUILD_NUMBER=N)
#   TR917_PE_CHECKSUM         the post-link step that writes the PE checksum
#                             (and for mingw-w64's image the time stamp), the
#                             one the kit ships beside the sample
if(TR917_TARGET STREQUAL "win32-driver")
  set(TR917_WINDOWS_MAJOR 6)
  set(TR917_WINDOWS_MINOR 1)
  set(TR917_BUILD_NUMBER 0 CACHE STRING
      "The build number, the fourth part of the Windows images' FileVersion (0 to 65535)")
  if(NOT TR917_BUILD_NUMBER MATCHES "^[0-9]+$" OR TR917_BUILD_NUMBER GREATER 65535)
    message(FATAL_ERROR "TR917_BUILD_NUMBER is '${TR917_BUILD_NUMBER}': a number from 0 to 65535")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(TR917_PE_CHECKSUM ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/samples/host-driver/pe-checksum)
endif()

if(TR917_TARGET STREQUAL "win32-driver" AND CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  include(${CMAKE_CURRENT_LIST_DIR}/KernelFlagsMsvc.cmake)
elseif(TR917_TARGET STREQUAL "win32-driver")
  list(APPEND TR917_KERNEL_CXX_FLAGS
       -mno-stack-arg-probe
       -fno-stack-check
       -Wframe-larger-than=2048
       -mgeneral-regs-only
       -fno-unwind-tables
       -fno-ident
       -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=tr917
       -fdebug-prefix-map=${PROJECT_BINARY_DIR}=build)

  set(TR917_KERNEL_IMAGE_LINK_FLAGS
      -nostdlib
      -shared
      LINKER:--subsystem,native
      LINKER:--entry,_DriverEntry@8
      LINKER:--require-defined,_DriverEntry@8
      LINKER:--disable-stdcall-fixup
      LINKER:--image-base,0x10000
      LINKER:--exclude-all-symbols
      LINKER:--disable-auto-import
      LINKER:--disable-runtime-pseudo-reloc
      LINKER:--dynamicbase
      LINKER:--nxcompat
      LINKER:--build-id
      LINKER:--major-os-version,${TR917_WINDOWS_MAJOR}
      LINKER:--minor-os-version,${TR917_WINDOWS_MINOR}
      LINKER:--major-subsystem-version,${TR917_WINDOWS_MAJOR}
      LINKER:--minor-subsystem-version,${TR917_WINDOWS_MINOR}
      LINKER:--no-insert-timestamp)
  set(TR917_KERNEL_IMAGE_LIBRARIES ntoskrnl)
  set(CMAKE_C_STANDARD_LIBRARIES "")
  set(CMAKE_CXX_STANDARD_LIBRARIES "")

  # tr917_kernel_image(TARGET DEF_FILE CORE): links the shared-library target
  # TARGET as a kernel-mode driver image from the whole of the archive CORE,
  # exporting what DEF_FILE lists.
  function(tr917_kernel_image target def_file core)
    target_link_options(${target} PRIVATE ${TR917_KERNEL_IMAGE_LINK_FLAGS})
    target_link_libraries(${target} PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,${core}>" ${TR917_KERNEL_IMAGE_LIBRARIES})
    # ld binds an export of the .def file to the symbol of that very name
    # (the stdcall fixup is off), lld-link to the plain name: ld gets a copy
    # of the list with the stdcall exports' @N, which --kill-at takes off
    # the exported names again (DllInitialize, not DllInitialize@4).
    set(stdcall_exports DllInitialize@4 DllUnload@0)
    file(READ ${def_file} exports)
    foreach(export IN LISTS stdcall_exports)
      string(REGEX REPLACE "@[0-9]+$" "" plain ${export})
      string(REGEX REPLACE "([ \t])${plain}([ \t\n])" "\\1${export}\\2" exports "${exports}")
    endforeach()
    set(ld_def ${CMAKE_CURRENT_BINARY_DIR}/${target}-ld.def)
    file(GENERATE OUTPUT ${ld_def} CONTENT "${exports}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    target_link_options(${target} PRIVATE LINKER:--kill-at)
    target_sources(${target} PRIVATE ${ld_def})
    # VERSION: the PE header's image version is the project's MAJOR.MINOR
    # (CMake passes it as --major-image-version/--minor-image-version).
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX
      VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    # After the link, in this order: the DWARF goes to TARGET.sys.debug
    # beside the image (the sections and the CodeView record stay in it, so
    # that a debugger matches it to the image), the image keeps none of it
    # and names the file in its .gnu_debuglink section (bare name and CRC);
    # then samples/host-driver/pe-checksum writes the time stamp made from
    # the image's bytes and, last, the PE checksum.
    # objcopy writes the time of the copy as the PE time stamp of what it
    # writes, unless SOURCE_DATE_EPOCH says another: 0, so that the debug
    # file, and with it the CRC in the image, is the same at every build.
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE_NAME:${target}>
              $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${objcopy} --strip-debug
              --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
              $<TARGET_FILE_NAME:${target}>
      COMMAND ${TR917_PE_CHECKSUM} --stamp $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endfunction()
endif()
