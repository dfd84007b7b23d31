// SPDX-License-Identifier: MIT
// The picture of tr917 picture: the graphics frame of the display timing that
// the module reported, and where the scaler words that it wrote put the
// picture on the TV raster, as an SVG document.
#ifndef TR917_TOOL_PICTURE_H
#define TR917_TOOL_PICTURE_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "session.h"
#include "tr917.h"

namespace tool {

// What the picture is drawn from.
struct PictureData {
    TimingReport timing{};    // the last TimingReport
    std::string standard;     // "PAL-B"
    int32_t lines = 0;        // TV lines per frame, 525 or 625
    int32_t activeLines = 0;  // TV active lines, 487 or 576
    uint32_t desktopWidth = 0;
    uint32_t desktopHeight = 0;
    int32_t positionX = 0, positionY = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    // The scaler words as the chip holds them.
    int32_t reg00 = 0, reg02 = 0, reg04 = 0, reg06 = 0, reg08 = 0, reg38 = 0;
    uint32_t outputState = TvOn;  // the record's; the TV sees no picture but in TvOn
    std::string source;  // who made it, for the caption
};

// Where the picture lands on the TV raster, read from the scaler words:
//   horizontally, the encoder's input window starts Reg00 graphics pixels
//   after the horizontal sync start and takes Reg04 pixels; it scales them by
//   D / 1280 samples per pixel, D = 1280 + 10 x Reg08, onto the 720 active
//   samples of the TV line;
//   vertically, the graphics frame of VerticalTotal lines fills the TV frame
//   of L lines (Reg06 scales by L / VerticalTotal), which is taken to begin at
//   the graphics vertical sync start with its L - active blanking lines.
struct Raster {
    int32_t scaleD = 0;          // D
    double samplesPerPixel = 0;  // D / 1280
    int32_t windowStart = 0;     // graphics pixel: HorizontalSyncStart + Reg00
    int32_t activeOffset = 0;    // pixels from the window start to the first active one
    int32_t cutLeft = 0;         // active pixels before the window
    int32_t cutRight = 0;        // active pixels after the Reg04 pixels taken
    double firstSample = 0;      // the picture on the TV line, of 0..720
    double lastSample = 0;
    double linesPerLine = 0;  // TV lines per graphics line, L / VerticalTotal
    int32_t blankLines = 0;   // L - active lines
    double firstLine = 0;     // the picture in the TV frame, of 0..L
    double lastLine = 0;
};

inline constexpr int32_t kActiveSamples = 720;

// The picture of the session's device as it stands, drawn from `timing` (its
// last TimingReport); the caller sets the source.
PictureData PictureOf(const Session& session, const TimingReport& timing);

Raster ComputeRaster(const PictureData& data);
nlohmann::ordered_json RasterJson(const PictureData& data, const Raster& raster);
std::string RenderSvg(const PictureData& data, const Raster& raster);

}  // namespace tool

#endif
