// SPDX-License-Identifier: MIT
// The settings' start-up values and the ranges the module accepts: the one
// place that states them. Start-up (interface/startup.h) writes the values,
// the property sets (params/) judge against the ranges and the pass
// (program/) reads both; the tests, benchmarks and the tool take them from
// here rather than restating them.
//
// A new setting gets its start-up value and, if it has one, its range here.
#ifndef TR917_SETUP_DEFAULTS_H
#define TR917_SETUP_DEFAULTS_H

#include <stdint.h>

namespace tr917 {

// ---- VIDEOPARAMETERS values of the record (not stored) -------------------

// Any value is stored; the computations clamp these three to their ranges.
inline constexpr int32_t kStartFlickerFilter = 1000;
inline constexpr int32_t kFlickerFilterMin = 0;
inline constexpr int32_t kFlickerFilterMax = 1000;
inline constexpr int32_t kStartBrightness = 50;
inline constexpr int32_t kBrightnessMin = 0;
inline constexpr int32_t kBrightnessMax = 100;
inline constexpr int32_t kStartContrast = 50;
inline constexpr int32_t kContrastMin = 0;
inline constexpr int32_t kContrastMax = 100;
inline constexpr int32_t kStartSpare = 50;  // Spare1 and Spare2
// The position of the pass that Initialize runs, on both axes; Initialize
// then centres it in the ranges that pass computed.
inline constexpr int32_t kStartPosition = 100;
// The position ranges until the first pass computes them.
inline constexpr int32_t kStartPositionMin = 1;
inline constexpr int32_t kStartPositionMax = 200;

// The desktop that start-up and the pass fall back to when the host's desktop
// is no mode of the chip (one of the exact modes on every revision), and the
// largest unscaled size start-up records once the encoder is found.
inline constexpr uint32_t kFallbackDesktopWidth = 800;
inline constexpr uint32_t kFallbackDesktopHeight = 600;
inline constexpr uint32_t kMaxUnscaledWidth = 800;
inline constexpr uint32_t kMaxUnscaledHeight = 600;

// ---- The stored settings (EncoderState); a stored value replaces these ----

// Color and Sharpness: the property sets refuse a value outside the range.
inline constexpr int32_t kStartColor = 50;
inline constexpr int32_t kColorMin = 0;
inline constexpr int32_t kColorMax = 100;

inline constexpr int32_t kStartSharpness = 1000;
inline constexpr int32_t kSharpnessMin = 0;
inline constexpr int32_t kSharpnessMax = 1000;

// The two filters and the encoder option are switches: 0 or 1, any other
// value taken as 1.
inline constexpr uint32_t kStartChromaFilter = 1;
inline constexpr uint32_t kStartLumaFilter = 1;
inline constexpr uint32_t kStartEncoderOption = 0;  // not stored

// EncoderSettingSet refuses an OutputFormat outside the range.
inline constexpr uint32_t kStartOutputFormat = 3;
inline constexpr uint32_t kOutputFormatMin = 1;
inline constexpr uint32_t kOutputFormatMax = 4;

// The scan sizes: EncoderSettingSet refuses a value outside the range, the
// timing computation is defined for it.
inline constexpr int32_t kStartScanSize = 0;  // X and Y
inline constexpr int32_t kScanSizeMin = -1000;
inline constexpr int32_t kScanSizeMax = 1000;

}  // namespace tr917

#endif
