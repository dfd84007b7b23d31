// SPDX-License-Identifier: MIT
// libtr917.so is tr917_core, linked whole, plus the platform stand-ins; the
// export map keeps DriverEntry and DeviceGetInterface and hides the rest.
// This file gives the shared library a translation unit of its own, and the
// image its version without a further export: an ELF note of owner "TR917",
// type 1, whose text is the project's version (`readelf -n libtr917.so`
// shows it; `tr917 --version` reads it from the loaded image).
__asm__(".pushsection .note.tr917.version,\"a\",%note\n"
        ".balign 4\n"
        ".long 6\n"          // name size: "TR917" and its NUL
        ".long 2f - 1f\n"    // text size, NUL included
        ".long 1\n"          // type
        ".asciz \"TR917\"\n"
        ".balign 4\n"
        "1: .asciz \"" TR917_VERSION_STRING "\"\n"
        "2: .balign 4\n"
        ".popsection\n");
