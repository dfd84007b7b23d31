/* SPDX-License-Identifier: MIT */
/*
 * tr917.h - the interface between a host display driver and the TR917
 * TV-encoder module.
 *
 * A host includes this header from C or C++. It declares the records that
 * cross between host and module (the interface table, the device record,
 * the bus request, the timing report and the three parameter blocks), the
 * entry points and callbacks with their calling conventions, and the
 * published VP_* constants and GUIDs the module understands.
 *
 * Every record is a sequence of little-endian 32-bit words at fixed byte
 * offsets. On the product target (32-bit x86) every offset and size below is
 * pinned by a static assertion. On a 64-bit build the pointer-sized fields
 * (the callbacks and the entry points) are 8 bytes wide and the records grow
 * accordingly; the module's behaviour is the same.
 *
 * Calling conventions
 *   - Entry points (slots 1..9) and the three host callbacks: cdecl on every
 *     target (TR917_CALL). On 32-bit x86 Windows (mingw-w64 i686 or MSVC)
 *     TR917_CALL is an explicit __cdecl, so a host compiled with another
 *     default convention (/Gz, /Gr) still calls and is called correctly; the
 *     caller removes the arguments.
 *   - DeviceGetInterface: cdecl, C linkage, on every target; the Windows
 *     image exports it under its plain name, DeviceGetInterface.
 *   - DriverEntry: cdecl on Linux (an ordinary export of libtr917.so). On
 *     32-bit x86 Windows it is the entry point of the kernel image, called by
 *     the kernel with stdcall (TR917_DRIVER_ENTRY_CALL; symbol _DriverEntry@8)
 *     and not exported. A Windows host driver has a DriverEntry of its own,
 *     so this header declares the module's there only for the module's own
 *     build (TR917_BUILDING_MODULE).
 *   - On x86_64 there is one convention; both macros are empty.
 */
#ifndef TR917_H
#define TR917_H

/* The module's version, MAJOR.MINOR.PATCH: the version of the image and
 * library this header belongs to (the build refuses a header whose numbers
 * are not the project's). */
#define TR917_VERSION_MAJOR 1
#define TR917_VERSION_MINOR 0
#define TR917_VERSION_PATCH 0

#include <stddef.h>
#include <stdint.h>

/* The platform test for the calling conventions, the one place it is
 * written: 32-bit x86 Windows, as GCC and Clang (__i386__) or the Microsoft
 * compiler (_M_IX86) say it. The module's declarations of the kernel's
 * services use it too. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define TR917_WIN32_X86 1
#else
#define TR917_WIN32_X86 0
#endif

#if TR917_WIN32_X86
#define TR917_CALL __cdecl
#define TR917_DRIVER_ENTRY_CALL __stdcall
#else
#define TR917_CALL
#define TR917_DRIVER_ENTRY_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte BOOLEAN: 1 TRUE, 0 FALSE. */
typedef uint8_t Tr917Bool;
#define TR917_TRUE 1u
#define TR917_FALSE 0u

/* ------------------------------------------------------------------------
 * Output states
 * ------------------------------------------------------------------------ */
enum {
    TvOn = 0,       /* enabled, fully programmed, output bits by OutputFormat */
    TvBlank = 1,    /* as TvOn, then white level forced to the black level   */
    TvOff = 2,      /* enabled and timed, output bits 3 and 4 set, 10 clear  */
    TvDisabled = 3  /* control word 0x001B, TvStandard 0                    */
};

/* ------------------------------------------------------------------------
 * Bus request: one byte step on the host's serial bus (36 bytes)
 * ------------------------------------------------------------------------ */
enum {
    BUS_COMMAND_RECEIVE = 1, /* receive one byte into Data */
    BUS_COMMAND_SEND = 2     /* send the byte in Data      */
};

/* Flag bits of a step. */
#define BUS_FLAG_ADDRESS 0x01u /* an address byte (first byte, repeated start) */
#define BUS_FLAG_LAST 0x02u    /* the last byte of the exchange               */
#define BUS_FLAG_WRITE 0x10u   /* an ordinary byte                            */
#define BUS_FLAG_READ 0x20u    /* register byte of a read, last byte read     */

typedef struct BusRequest {
    uint32_t Command;     /*  0: BUS_COMMAND_SEND or BUS_COMMAND_RECEIVE     */
    uint32_t Reserved0;   /*  4: left 0 by the module                        */
    uint8_t Data;         /*  8: byte sent, or byte received                 */
    uint8_t DataHigh[3];  /*  9: left 0 by the module, ignored on receive    */
    uint32_t Flags;       /* 12: BUS_FLAG_* combination                      */
    uint32_t Status;      /* 16: written by the host, 0 = step succeeded     */
    uint32_t Reserved1[4];/* 20: left 0 by the module                        */
} BusRequest;

/* ------------------------------------------------------------------------
 * Timing report handed to the host after a full pass with the output on
 * ------------------------------------------------------------------------ */
#define TIMING_FLAGS_DEFAULT 0x85u

typedef struct TimingReport {
    uint32_t HorizontalTotal;      /*  0 */
    uint32_t HorizontalActive;     /*  4 */
    uint32_t HorizontalBlankStart; /*  8 */
    uint32_t HorizontalBlankEnd;   /* 12 */
    uint32_t HorizontalSyncStart;  /* 16 */
    uint32_t HorizontalSyncEnd;    /* 20 */
    uint32_t VerticalTotal;        /* 24 */
    uint32_t VerticalActive;       /* 28 */
    uint32_t VerticalBlankStart;   /* 32 */
    uint32_t VerticalBlankEnd;     /* 36 */
    uint32_t VerticalSyncStart;    /* 40 */
    uint32_t VerticalSyncEnd;      /* 44 */
    uint32_t TimingFlags;          /* 48: 0x85 */
} TimingReport;

/* ------------------------------------------------------------------------
 * Device record: 104-byte common part + 68-byte EncoderState
 * ------------------------------------------------------------------------ */
struct DeviceRecord;

/* take: 1 to take the bus, 0 to release it. Return values are ignored. */
typedef void(TR917_CALL *BusLockCallback)(uint32_t busHandle, uint32_t take,
                                          BusRequest *request);
typedef void(TR917_CALL *BusTransferCallback)(uint32_t busHandle,
                                              BusRequest *request);
/* eight: always 8. */
typedef void(TR917_CALL *TimingCallbackFn)(struct DeviceRecord *device,
                                           TimingReport *report,
                                           uint32_t eight);

/* The module's private extension, seventeen words. */
typedef struct EncoderState {
    uint32_t StateSize;      /* word  0: 68                                 */
    int32_t Color;           /* word  1: 0..100                  persisted */
    int32_t Sharpness;       /* word  2: 0..1000                 persisted */
    uint32_t ChromaFilter;   /* word  3: 0 or 1                  persisted */
    uint32_t LumaFilter;     /* word  4: 0 or 1                  persisted */
    uint32_t OutputFormat;   /* word  5: 1..4                    persisted */
    uint32_t EncoderOption;  /* word  6: 0 or 1, feeds register 0x45        */
    int32_t ScanSizeX;       /* word  7: -1000..1000             persisted */
    int32_t ScanSizeY;       /* word  8: -1000..1000             persisted */
    uint32_t Reserved;       /* word  9                                     */
    uint32_t ChipRevision;   /* word 10: registers 0x32/0x33                */
    uint32_t MaxUnscaledX;   /* word 11: 800 once the encoder is found      */
    uint32_t MaxUnscaledY;   /* word 12: 600 once the encoder is found      */
    int32_t LastPositionX;   /* word 13: -1 = no full pass yet              */
    int32_t LastPositionY;   /* word 14                                     */
    uint32_t LastStandard;   /* word 15: restored on entering TvOn          */
    uint32_t EncoderAddress; /* word 16: 0x94 or 0xD4, write form           */
} EncoderState;

#define ENCODER_STATE_SIZE 68u
#define BUS_ADDRESS_IDLE 0xEAu

typedef struct DeviceRecord {
    uint32_t BusHandle;               /*   0: the host's, never looked into */
    BusLockCallback BusLock;          /*   4                                */
    BusTransferCallback BusTransfer;  /*   8                                */
    TimingCallbackFn TimingCallback;  /*  12                                */
    uint8_t BusAddress;               /*  16: 0xEA outside an access        */
    uint8_t HostBytes[3];             /*  17: never touched by the module   */
    uint32_t OutputState;             /*  20: TvOn .. TvDisabled            */
    uint32_t TvStandard;              /*  24: one VP_TV_STANDARD_* bit or 0 */
    uint32_t AvailableStandards;      /*  28: 0x000200FF                    */
    uint32_t DesktopWidth;            /*  32                                */
    uint32_t DesktopHeight;           /*  36                                */
    int32_t OverscanX;                /*  40                                */
    int32_t OverscanY;                /*  44                                */
    int32_t FlickerFilter;            /*  48: 0..1000                       */
    int32_t Brightness;               /*  52: 0..100                        */
    int32_t Contrast;                 /*  56: 0..100                        */
    int32_t PositionX;                /*  60                                */
    int32_t PositionY;                /*  64                                */
    int32_t PositionXMin;             /*  68                                */
    int32_t PositionXMax;             /*  72                                */
    int32_t PositionYMin;             /*  76                                */
    int32_t PositionYMax;             /*  80                                */
    int32_t Spare1;                   /*  84                                */
    int32_t Spare2;                   /*  88                                */
    uint32_t VideoMode;               /*  92: dwMode of the last mode set   */
    uint32_t Reserved;                /*  96                                */
    uint32_t DefaultStandard;         /* 100: used while TvStandard is 0    */
    EncoderState State;               /* 104                                */
} DeviceRecord;

/* ------------------------------------------------------------------------
 * Entry points and the interface table
 * ------------------------------------------------------------------------ */
typedef uint32_t(TR917_CALL *GetStateSizeFn)(void);
typedef Tr917Bool(TR917_CALL *InitializeFn)(DeviceRecord *device);
typedef Tr917Bool(TR917_CALL *CloseFn)(DeviceRecord *device);
typedef Tr917Bool(TR917_CALL *ReapplyFn)(DeviceRecord *device);
typedef Tr917Bool(TR917_CALL *SetOutputStateFn)(DeviceRecord *device,
                                                uint32_t state);
typedef Tr917Bool(TR917_CALL *DetectEncoderFn)(DeviceRecord *device);
/* size[0] width, size[1] height; both overwritten with 800 and 600. */
typedef Tr917Bool(TR917_CALL *CheckModeFn)(DeviceRecord *device,
                                           uint32_t *size);
typedef Tr917Bool(TR917_CALL *ApplySettingsFn)(DeviceRecord *device);
typedef Tr917Bool(TR917_CALL *ParameterRequestFn)(DeviceRecord *device,
                                                  void *block);

#define INTERFACE_TABLE_HEADER1 0x100u
#define INTERFACE_TABLE_HEADER2 0u
#define INTERFACE_TABLE_HEADER3 0x100u

typedef struct InterfaceTable {
    uint32_t Header1;                   /*  0: 256 */
    uint32_t Header2;                   /*  4: 0   */
    uint32_t Header3;                   /*  8: 256 */
    GetStateSizeFn GetStateSize;        /* 12: slot 1 */
    InitializeFn Initialize;            /* 16: slot 2 */
    CloseFn Close;                      /* 20: slot 3 */
    ReapplyFn Reapply;                  /* 24: slot 4 */
    SetOutputStateFn SetOutputState;    /* 28: slot 5 */
    DetectEncoderFn DetectEncoder;      /* 32: slot 6 */
    CheckModeFn CheckMode;              /* 36: slot 7 */
    ApplySettingsFn ApplySettings;      /* 40: slot 8 */
    ParameterRequestFn ParameterRequest;/* 44: slot 9 */
} InterfaceTable;

/* The module's exports (on Windows: its entry point and its one export). */
#if !defined(_WIN32) || defined(TR917_BUILDING_MODULE)
int32_t TR917_DRIVER_ENTRY_CALL DriverEntry(void *driverObject,
                                            void *registryPath);
#endif
InterfaceTable *TR917_CALL DeviceGetInterface(void);

/* ------------------------------------------------------------------------
 * Parameter blocks
 * ------------------------------------------------------------------------ */
typedef struct Tr917Guid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} Tr917Guid;

/* {02C62061-1097-11D1-920F-00A024DF156E} */
#define GUID_VIDEOPARAMETERS_INIT                                             \
    { 0x02C62061u, 0x1097u, 0x11D1u,                                          \
      { 0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E } }
/* {1A2FF4DB-FC03-42D4-AC86-8275D6555062} */
#define GUID_CONTROL_RANGE_SET_INIT                                           \
    { 0x1A2FF4DBu, 0xFC03u, 0x42D4u,                                          \
      { 0xAC, 0x86, 0x82, 0x75, 0xD6, 0x55, 0x50, 0x62 } }
/* {2A1C2260-5282-11D4-827A-00A0C9B9550B} */
#define GUID_ENCODER_SETTING_SET_INIT                                         \
    { 0x2A1C2260u, 0x5282u, 0x11D4u,                                          \
      { 0x82, 0x7A, 0x00, 0xA0, 0xC9, 0xB9, 0x55, 0x0B } }

/* The module's own change flag beside the VP_FLAGS_* bits (below): rewrite
 * the output-format bits. */
#define CHANGE_OUTPUT_FORMAT 0x80000000u
/* The nine standards the module supports, as VP_TV_STANDARD_* bits. */
#define TR917_AVAILABLE_STANDARDS 0x000200FFu
/* What a host must check before it passes a parameter block on: the bytes
 * of each block that the module reads and writes. Every block begins with
 * its GUID (TR917_GUID_SIZE bytes), which tells the module which block it
 * is; then it reads and writes VIDEOPARAMETERS_USED_SIZE bytes of a
 * VIDEOPARAMETERS (below), and the whole of a ControlRangeBlock or an
 * EncoderSettingBlock. A host passes only system memory of its own that it
 * has checked at that length, never a pointer from user mode. */
#define TR917_GUID_SIZE 16u
/* The part of VIDEOPARAMETERS (below) that the module touches. */
#define VIDEOPARAMETERS_USED_SIZE 80u
#define CONTROL_RANGE_BLOCK_SIZE 244u
#define ENCODER_SETTING_BLOCK_SIZE 56u

/* ControlRangeSet: operations and controls. */
#define CONTROL_RANGE_GET 1u
#define CONTROL_RANGE_SET 2u
#define CONTROL_RANGE_COUNT 11

enum {
    CONTROL_SHARPNESS = 0,
    CONTROL_COLOR = 3,
    CONTROL_LUMA_FILTER = 6,
    CONTROL_CHROMA_FILTER = 7,
    CONTROL_OUTPUT_BIT4 = 8,
    CONTROL_OUTPUT_BIT2 = 9,
    CONTROL_OUTPUT_BIT1 = 10
};
#define CONTROL_MASK_SUPPORTED 0x7C9u

typedef struct ControlRange {
    uint32_t Value;   /*  0: the only word a set reads */
    uint32_t Default; /*  4 */
    uint32_t Minimum; /*  8 */
    uint32_t Maximum; /* 12 */
    uint32_t Step;    /* 16 */
} ControlRange;

typedef struct ControlRangeBlock {
    Tr917Guid Guid;                          /*  0 */
    uint32_t Operation;                      /* 16: 1 get, 2 set */
    uint32_t ControlMask;                    /* 20 */
    ControlRange Controls[CONTROL_RANGE_COUNT]; /* 24 + 20 k */
} ControlRangeBlock;

/* EncoderSettingSet: operations and mask bits. */
#define ENCODER_SETTING_GET 0u
#define ENCODER_SETTING_SET 1u

#define SETTING_COLOR 0x01u
#define SETTING_SHARPNESS 0x02u
#define SETTING_CHROMA_FILTER 0x04u
#define SETTING_LUMA_FILTER 0x08u
#define SETTING_OUTPUT_FORMAT 0x10u
#define SETTING_ENCODER_OPTION 0x20u
#define SETTING_SCAN_SIZE 0x40u
#define SETTING_MASK_ALL 0x7Fu

typedef struct EncoderSettingBlock {
    Tr917Guid Guid;         /*  0 */
    uint32_t Operation;     /* 16: 0 get, 1 set */
    uint32_t SettingMask;   /* 20 */
    uint32_t Color;         /* 24 */
    uint32_t Sharpness;     /* 28 */
    uint32_t ChromaFilter;  /* 32 */
    uint32_t LumaFilter;    /* 36 */
    uint32_t OutputFormat;  /* 40 */
    uint32_t EncoderOption; /* 44 */
    int32_t ScanSizeX;      /* 48 */
    int32_t ScanSizeY;      /* 52 */
} EncoderSettingBlock;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------------------
 * The published TV-output parameters: the VIDEOPARAMETERS record and the
 * VP_* constants.
 *
 * A Windows host has them from the platform's tvout.h, which windows.h
 * includes (through winuser.h) and a display miniport includes beside
 * ntddk.h. There the header takes the platform's record and constants, in
 * whichever order the host includes the headers, and checks below that they
 * are the ones it pins. Everywhere else (Linux hosts, and the module's own
 * build, which uses no platform header) it defines them itself.
 * ------------------------------------------------------------------------ */
#if defined(_WIN32) && !defined(TR917_BUILDING_MODULE)
#define TR917_VIDEOPARAMETERS_FROM_PLATFORM 1
/* tvout.h uses ULONG and UCHAR without declaring them. When this header comes
 * first, neither windows.h nor ntddk.h, which declare them and cannot be
 * mixed, is in yet; they are spelled out for this one include, so that
 * either may follow. tvout.h's include guard keeps it to that one time. */
#include <guiddef.h>
#pragma push_macro("ULONG")
#pragma push_macro("UCHAR")
#undef ULONG
#undef UCHAR
#define ULONG unsigned long
#define UCHAR unsigned char
#include <tvout.h>
#pragma pop_macro("UCHAR")
#pragma pop_macro("ULONG")
#else
#define VP_COMMAND_GET 0x1u
#define VP_COMMAND_SET 0x2u

#define VP_FLAGS_TV_MODE 0x1u
#define VP_FLAGS_TV_STANDARD 0x2u
#define VP_FLAGS_FLICKER 0x4u
#define VP_FLAGS_OVERSCAN 0x8u
#define VP_FLAGS_MAX_UNSCALED 0x10u
#define VP_FLAGS_POSITION 0x20u
#define VP_FLAGS_BRIGHTNESS 0x40u
#define VP_FLAGS_CONTRAST 0x80u

#define VP_TV_STANDARD_NTSC_M 0x00000001u
#define VP_TV_STANDARD_NTSC_M_J 0x00000002u
#define VP_TV_STANDARD_PAL_B 0x00000004u
#define VP_TV_STANDARD_PAL_D 0x00000008u
#define VP_TV_STANDARD_PAL_H 0x00000010u
#define VP_TV_STANDARD_PAL_I 0x00000020u
#define VP_TV_STANDARD_PAL_M 0x00000040u
#define VP_TV_STANDARD_PAL_N 0x00000080u
#define VP_TV_STANDARD_SECAM_B 0x00000100u
#define VP_TV_STANDARD_WIN_VGA 0x00008000u
#define VP_TV_STANDARD_PAL_G 0x00020000u

/* The module reads and writes nothing past dwContrast (byte 80); the
 * copy-protection fields that follow in the published record are carried
 * here only so that a host can allocate the whole record. */
typedef struct VIDEOPARAMETERS {
    Tr917Guid Guid;                 /*  0 */
    uint32_t dwOffset;              /* 16 */
    uint32_t dwCommand;             /* 20 */
    uint32_t dwFlags;               /* 24 */
    uint32_t dwMode;                /* 28 */
    uint32_t dwTVStandard;          /* 32 */
    uint32_t dwAvailableModes;      /* 36 */
    uint32_t dwAvailableTVStandard; /* 40 */
    uint32_t dwFlickerFilter;       /* 44 */
    uint32_t dwOverScanX;           /* 48 */
    uint32_t dwOverScanY;           /* 52 */
    uint32_t dwMaxUnscaledX;        /* 56 */
    uint32_t dwMaxUnscaledY;        /* 60 */
    uint32_t dwPositionX;           /* 64 */
    uint32_t dwPositionY;           /* 68 */
    uint32_t dwBrightness;          /* 72 */
    uint32_t dwContrast;            /* 76 */
    uint32_t dwCPType;              /* 80: not used by the module */
    uint32_t dwCPCommand;           /* 84 */
    uint32_t dwCPStandard;          /* 88 */
    uint32_t dwCPKey;               /* 92 */
    uint32_t bCP_APSTriggerBits;    /* 96 */
    uint8_t bOEMCopyProtection[256];/* 100 */
} VIDEOPARAMETERS;
#endif

/* ------------------------------------------------------------------------
 * Layout pins. The records are binary interfaces with the host; on the
 * product target every offset is fixed.
 * ------------------------------------------------------------------------ */
#if defined(__cplusplus)
#define TR917_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TR917_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
/* C99, and the Microsoft compiler without /std:c11 (which defines no
 * __STDC_VERSION__): an array type of size -1 where the condition is false,
 * named after the line. The compiler reports the line, not the message. */
#define TR917_STATIC_ASSERT_NAME2(line) tr917_static_assert_##line
#define TR917_STATIC_ASSERT_NAME(line) TR917_STATIC_ASSERT_NAME2(line)
#define TR917_STATIC_ASSERT(c, m)                                             \
    typedef char TR917_STATIC_ASSERT_NAME(__LINE__)[(c) ? 1 : -1]
#endif

#define TR917_PIN(type, field, off)                                           \
    TR917_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field)

/* Records without pointers have the same layout on every target. */
TR917_STATIC_ASSERT(sizeof(BusRequest) == 36, "BusRequest size");
TR917_PIN(BusRequest, Command, 0);
TR917_PIN(BusRequest, Reserved0, 4);
TR917_PIN(BusRequest, Data, 8);
TR917_PIN(BusRequest, DataHigh, 9);
TR917_PIN(BusRequest, Flags, 12);
TR917_PIN(BusRequest, Status, 16);
TR917_PIN(BusRequest, Reserved1, 20);

TR917_STATIC_ASSERT(sizeof(TimingReport) == 52, "TimingReport size");
TR917_PIN(TimingReport, HorizontalTotal, 0);
TR917_PIN(TimingReport, HorizontalSyncStart, 16);
TR917_PIN(TimingReport, VerticalTotal, 24);
TR917_PIN(TimingReport, VerticalSyncStart, 40);
TR917_PIN(TimingReport, TimingFlags, 48);

TR917_STATIC_ASSERT(sizeof(EncoderState) == ENCODER_STATE_SIZE,
                    "EncoderState size");
TR917_PIN(EncoderState, Color, 4);
TR917_PIN(EncoderState, Sharpness, 8);
TR917_PIN(EncoderState, ChromaFilter, 12);
TR917_PIN(EncoderState, LumaFilter, 16);
TR917_PIN(EncoderState, OutputFormat, 20);
TR917_PIN(EncoderState, EncoderOption, 24);
TR917_PIN(EncoderState, ScanSizeX, 28);
TR917_PIN(EncoderState, ScanSizeY, 32);
TR917_PIN(EncoderState, Reserved, 36);
TR917_PIN(EncoderState, ChipRevision, 40);
TR917_PIN(EncoderState, MaxUnscaledX, 44);
TR917_PIN(EncoderState, MaxUnscaledY, 48);
TR917_PIN(EncoderState, LastPositionX, 52);
TR917_PIN(EncoderState, LastPositionY, 56);
TR917_PIN(EncoderState, LastStandard, 60);
TR917_PIN(EncoderState, EncoderAddress, 64);

TR917_STATIC_ASSERT(sizeof(Tr917Guid) == TR917_GUID_SIZE, "GUID size");

/* VIDEOPARAMETERS: the header's own or the platform's, the same record. */
TR917_PIN(VIDEOPARAMETERS, Guid, 0);
TR917_STATIC_ASSERT(sizeof(((VIDEOPARAMETERS *)0)->Guid) == TR917_GUID_SIZE,
                    "VIDEOPARAMETERS.Guid size");
TR917_STATIC_ASSERT(sizeof(((VIDEOPARAMETERS *)0)->dwContrast) == 4,
                    "VIDEOPARAMETERS.dwContrast size");

TR917_STATIC_ASSERT(offsetof(VIDEOPARAMETERS, dwContrast) + 4 ==
                        VIDEOPARAMETERS_USED_SIZE,
                    "VIDEOPARAMETERS used part");
TR917_PIN(VIDEOPARAMETERS, dwOffset, 16);
TR917_PIN(VIDEOPARAMETERS, dwCommand, 20);
TR917_PIN(VIDEOPARAMETERS, dwFlags, 24);
TR917_PIN(VIDEOPARAMETERS, dwMode, 28);
TR917_PIN(VIDEOPARAMETERS, dwTVStandard, 32);
TR917_PIN(VIDEOPARAMETERS, dwAvailableModes, 36);
TR917_PIN(VIDEOPARAMETERS, dwAvailableTVStandard, 40);
TR917_PIN(VIDEOPARAMETERS, dwFlickerFilter, 44);
TR917_PIN(VIDEOPARAMETERS, dwOverScanX, 48);
TR917_PIN(VIDEOPARAMETERS, dwOverScanY, 52);
TR917_PIN(VIDEOPARAMETERS, dwMaxUnscaledX, 56);
TR917_PIN(VIDEOPARAMETERS, dwMaxUnscaledY, 60);
TR917_PIN(VIDEOPARAMETERS, dwPositionX, 64);
TR917_PIN(VIDEOPARAMETERS, dwPositionY, 68);
TR917_PIN(VIDEOPARAMETERS, dwBrightness, 72);
TR917_PIN(VIDEOPARAMETERS, dwContrast, 76);
TR917_STATIC_ASSERT(sizeof(VIDEOPARAMETERS) == 356, "VIDEOPARAMETERS size");

#ifdef TR917_VIDEOPARAMETERS_FROM_PLATFORM
/* The platform's VP_* values are the published ones the module uses. */
#define TR917_PIN_VALUE(name, value)                                          \
    TR917_STATIC_ASSERT((name) == (value), #name)
TR917_PIN_VALUE(VP_COMMAND_GET, 0x1);
TR917_PIN_VALUE(VP_COMMAND_SET, 0x2);
TR917_PIN_VALUE(VP_FLAGS_TV_MODE, 0x1);
TR917_PIN_VALUE(VP_FLAGS_TV_STANDARD, 0x2);
TR917_PIN_VALUE(VP_FLAGS_FLICKER, 0x4);
TR917_PIN_VALUE(VP_FLAGS_OVERSCAN, 0x8);
TR917_PIN_VALUE(VP_FLAGS_MAX_UNSCALED, 0x10);
TR917_PIN_VALUE(VP_FLAGS_POSITION, 0x20);
TR917_PIN_VALUE(VP_FLAGS_BRIGHTNESS, 0x40);
TR917_PIN_VALUE(VP_FLAGS_CONTRAST, 0x80);
TR917_PIN_VALUE(VP_TV_STANDARD_NTSC_M, 0x1);
TR917_PIN_VALUE(VP_TV_STANDARD_NTSC_M_J, 0x2);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_B, 0x4);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_D, 0x8);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_H, 0x10);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_I, 0x20);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_M, 0x40);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_N, 0x80);
TR917_PIN_VALUE(VP_TV_STANDARD_SECAM_B, 0x100);
TR917_PIN_VALUE(VP_TV_STANDARD_WIN_VGA, 0x8000);
TR917_PIN_VALUE(VP_TV_STANDARD_PAL_G, 0x20000);
#endif

TR917_STATIC_ASSERT(sizeof(ControlRange) == 20, "ControlRange size");
TR917_STATIC_ASSERT(sizeof(ControlRangeBlock) == CONTROL_RANGE_BLOCK_SIZE,
                    "ControlRangeBlock size");
TR917_PIN(ControlRangeBlock, Operation, 16);
TR917_PIN(ControlRangeBlock, ControlMask, 20);
TR917_PIN(ControlRangeBlock, Controls, 24);

TR917_STATIC_ASSERT(sizeof(EncoderSettingBlock) == ENCODER_SETTING_BLOCK_SIZE,
                    "EncoderSettingBlock size");
TR917_PIN(EncoderSettingBlock, Operation, 16);
TR917_PIN(EncoderSettingBlock, SettingMask, 20);
TR917_PIN(EncoderSettingBlock, Color, 24);
TR917_PIN(EncoderSettingBlock, OutputFormat, 40);
TR917_PIN(EncoderSettingBlock, EncoderOption, 44);
TR917_PIN(EncoderSettingBlock, ScanSizeX, 48);
TR917_PIN(EncoderSettingBlock, ScanSizeY, 52);

/* Records with pointers: pinned on the 32-bit product target. */
#if defined(__i386__) || defined(_M_IX86)
TR917_STATIC_ASSERT(sizeof(void *) == 4, "i386 pointer size");
TR917_STATIC_ASSERT(sizeof(InterfaceTable) == 48, "InterfaceTable size");
TR917_PIN(InterfaceTable, Header1, 0);
TR917_PIN(InterfaceTable, Header2, 4);
TR917_PIN(InterfaceTable, Header3, 8);
TR917_PIN(InterfaceTable, GetStateSize, 12);
TR917_PIN(InterfaceTable, Initialize, 16);
TR917_PIN(InterfaceTable, Close, 20);
TR917_PIN(InterfaceTable, Reapply, 24);
TR917_PIN(InterfaceTable, SetOutputState, 28);
TR917_PIN(InterfaceTable, DetectEncoder, 32);
TR917_PIN(InterfaceTable, CheckMode, 36);
TR917_PIN(InterfaceTable, ApplySettings, 40);
TR917_PIN(InterfaceTable, ParameterRequest, 44);

TR917_STATIC_ASSERT(sizeof(DeviceRecord) == 172, "DeviceRecord size");
TR917_PIN(DeviceRecord, BusHandle, 0);
TR917_PIN(DeviceRecord, BusLock, 4);
TR917_PIN(DeviceRecord, BusTransfer, 8);
TR917_PIN(DeviceRecord, TimingCallback, 12);
TR917_PIN(DeviceRecord, BusAddress, 16);
TR917_PIN(DeviceRecord, HostBytes, 17);
TR917_PIN(DeviceRecord, OutputState, 20);
TR917_PIN(DeviceRecord, TvStandard, 24);
TR917_PIN(DeviceRecord, AvailableStandards, 28);
TR917_PIN(DeviceRecord, DesktopWidth, 32);
TR917_PIN(DeviceRecord, DesktopHeight, 36);
TR917_PIN(DeviceRecord, OverscanX, 40);
TR917_PIN(DeviceRecord, OverscanY, 44);
TR917_PIN(DeviceRecord, FlickerFilter, 48);
TR917_PIN(DeviceRecord, Brightness, 52);
TR917_PIN(DeviceRecord, Contrast, 56);
TR917_PIN(DeviceRecord, PositionX, 60);
TR917_PIN(DeviceRecord, PositionY, 64);
TR917_PIN(DeviceRecord, PositionXMin, 68);
TR917_PIN(DeviceRecord, PositionXMax, 72);
TR917_PIN(DeviceRecord, PositionYMin, 76);
TR917_PIN(DeviceRecord, PositionYMax, 80);
TR917_PIN(DeviceRecord, Spare1, 84);
TR917_PIN(DeviceRecord, Spare2, 88);
TR917_PIN(DeviceRecord, VideoMode, 92);
TR917_PIN(DeviceRecord, Reserved, 96);
TR917_PIN(DeviceRecord, DefaultStandard, 100);
TR917_PIN(DeviceRecord, State, 104);
#endif

#endif /* TR917_H */
