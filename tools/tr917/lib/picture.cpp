// SPDX-License-Identifier: MIT
#include "picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "names.h"
#include "setup/setup.h"

namespace tool {
namespace {

// Layout, in SVG user units.
constexpr double kWidth = 1300;
// The footnotes are placed back from this height and the other blocks down from the top, so a
// lower value moves the footnotes up towards the figure columns.
constexpr double kHeight = 820;
// The frame spans 150..650 across and 140..500 down; the TV box below takes the same top and
// height, so the two stand level.
constexpr double kFrameX = 150, kFrameY = 140, kFrameW = 500, kFrameH = 360;
constexpr double kTvX = 830, kTvY = 140, kTvW = 300, kTvH = 360;
// Baseline of the column titles. It has to clear the waveforms and their caption, which reach down
// to 594 (500 + 36 + 58).
constexpr double kLegendY = 625;

// Fills the active area in the graphics frame and the picture on the TV raster alike, so the same
// content is recognisable in both boxes.
constexpr const char* kActiveFill = "#9ecae1";
constexpr const char* kActiveStroke = "#3182bd";
constexpr const char* kBlankFill = "#e3e3e3";
constexpr const char* kSyncFill = "#525252";
constexpr const char* kWindowStroke = "#e6550d";
// Shows on the raster where active TV lines are not covered by the picture, as a dark border
// around it.
constexpr const char* kTvActiveFill = "#3a3a3a";

// Makes text fit for XML element content. Quotes pass through unchanged, so the result is not
// meant for attribute values. Working character by character keeps the ampersand of an inserted
// entity from being escaped again.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Collects the document as text, one element per line. SVG paints in document order, so a later
// call covers an earlier one, and RenderSvg relies on that order.
struct Svg {
    std::string text;

    // The format is checked against its arguments at compile time, which is why callers pass
    // literals. Values go in unescaped; Text escapes its content before it comes here.
    template <class... Args>
    void Add(fmt::format_string<Args...> format, Args&&... args) {
        fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
        text += '\n';
    }
    // Negative sizes become 0, because SVG does not allow them; a window part or picture that has
    // shrunk to nothing then draws as an empty rectangle. The extra string is pasted in as raw
    // attributes.
    void Rect(double x, double y, double w, double h, const char* fill, const char* extra = "") {
        Add(R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="{}" {}/>)", x, y,
            std::max(w, 0.0), std::max(h, 0.0), fill, extra);
    }
    void Line(double x1, double y1, double x2, double y2, const char* stroke, double width = 1,
              const char* extra = "") {
        Add(R"(<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}" stroke="{}" stroke-width="{}" {}/>)",
            x1, y1, x2, y2, stroke, width, extra);
    }
    // A text; `field` names the record field whose value the text ends with.
    void Text(double x, double y, const std::string& content, const char* anchor = "start",
              const std::string& field = "", double size = 12, const char* extra = "") {
        // The leading space belongs to the attribute, so an empty field leaves no trace in the
        // tag. Readers of the SVG can find a figure by its data-field name.
        const std::string attribute =
            field.empty() ? std::string() : fmt::format(R"( data-field="{}")", field);
        Add(R"(<text x="{:.1f}" y="{:.1f}" font-size="{}" text-anchor="{}"{} {}>{}</text>)", x, y,
            size, anchor, attribute, extra, Escape(content));
    }
    // The fill is switched off because SVG would otherwise fill the area enclosed by the line with
    // black.
    void Polyline(const std::vector<std::pair<double, double>>& points, const char* stroke) {
        std::string list;
        for (const auto& [x, y] : points) list += fmt::format("{:.1f},{:.1f} ", x, y);
        Add(R"(<polyline points="{}" fill="none" stroke="{}" stroke-width="1.5"/>)", list, stroke);
    }
};

// Moves sorted label positions apart to at least `gap`, keeping their order
// and staying within lo..hi where they can.
std::vector<double> Spread(std::vector<double> at, double gap, double lo, double hi) {
    for (size_t i = 1; i < at.size(); ++i) at[i] = std::max(at[i], at[i - 1] + gap);
    if (!at.empty() && at.back() > hi) {
        at.back() = hi;
        // Starts at the last element but one, since the decrement happens in the test, and ends
        // after index 0 without the unsigned index wrapping in the body.
        for (size_t i = at.size() - 1; i-- > 0;) at[i] = std::min(at[i], at[i + 1] - gap);
    }
    if (!at.empty() && at.front() < lo) {
        at.front() = lo;
        for (size_t i = 1; i < at.size(); ++i) at[i] = std::max(at[i], at[i - 1] + gap);
    }
    return at;
}

struct Tick {
    double value;
    std::string label;  // "898 HorizontalSyncStart"
    // Becomes the data-field attribute of the label; empty for ticks that stand for no field, such
    // as the 0 at the origin.
    std::string field;
};

// Ticks along the top edge of a box, labels spread apart above it.
void TopTicks(Svg& svg, std::vector<Tick> ticks, double x0, double scale, double y) {
    // Spread needs ascending positions, and the caller's order need not be that of the values. The
    // list is taken by value, so sorting leaves the caller's copy alone.
    std::sort(ticks.begin(), ticks.end(),
              [](const Tick& a, const Tick& b) { return a.value < b.value; });
    std::vector<double> at;
    for (const Tick& t : ticks) at.push_back(x0 + t.value * scale);
    // Labels stand upright in two alternating rows.
    const std::vector<double> spread = Spread(at, 34, x0 - 40, x0 + kFrameW + 60);
    for (size_t i = 0; i < ticks.size(); ++i) {
        // Even labels sit 14 above the edge and odd ones 30. With a gap of 34 between neighbours,
        // labels in the same row are at least 68 apart.
        const double labelY = y - 14 - 16 * static_cast<double>(i % 2);
        svg.Line(at[i], y, at[i], y - 6, "#000");
        // A thin leader joins the tick to its label, slanting where Spread moved the label.
        svg.Line(at[i], y - 6, spread[i], labelY + 3, "#999", 0.6);
        svg.Text(spread[i], labelY, ticks[i].label, "middle", ticks[i].field, 11);
    }
}

// Ticks along the left edge of a box, labels spread apart to its left.
void LeftTicks(Svg& svg, std::vector<Tick> ticks, double y0, double scale, double x) {
    std::sort(ticks.begin(), ticks.end(),
              [](const Tick& a, const Tick& b) { return a.value < b.value; });
    std::vector<double> at;
    for (const Tick& t : ticks) at.push_back(y0 + t.value * scale);
    // A gap of 14 leaves room for one line of size 11 text. The upper limit lies 40 below the
    // frame, so crowded labels near the bottom may hang past its edge.
    const std::vector<double> spread = Spread(at, 14, y0 - 4, y0 + kFrameH + 40);
    for (size_t i = 0; i < ticks.size(); ++i) {
        svg.Line(x, at[i], x - 6, at[i], "#000");
        // The label position is a text baseline, so the leader ends 4 above it, at about the
        // middle of the letters.
        svg.Line(x - 6, at[i], x - 14, spread[i] - 4, "#999", 0.6);
        svg.Text(x - 16, spread[i], ticks[i].label, "end", ticks[i].field, 11);
    }
}

// Rounds to the nearest whole number, halves away from zero, just as RasterJson does, so the
// labels and the JSON show the same figures.
std::string Figure(double v) { return fmt::format("{}", static_cast<int64_t>(std::lround(v))); }

}  // namespace

namespace {

// Keeps the low 16 bits and reads them as two's complement: 0xFFF6 gives -10.
int32_t Signed16(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word)); }

// Reg08 in its signed encoding: a positive value in register 0x09, zero or a
// negative one as the low byte in register 0x08.
int32_t DecodeReg08(uint32_t word) {
    // A nonzero high byte wins and the low byte is then ignored: 0x0500 gives 5, 0x00FB gives -5
    // and 0 gives 0. The result lies in -128..255, which keeps the D that ComputeRaster derives
    // from it within 0..3830.
    const uint32_t high = (word >> 8) & 0xFF;
    return high != 0 ? static_cast<int32_t>(high) : static_cast<int8_t>(word & 0xFF);
}

}  // namespace

PictureData PictureOf(const Session& s, const TimingReport& timing) {
    const DeviceRecord record = s.Record();
    // A TvStandard of 0 means none is set, and the record's default takes its place.
    const uint32_t standard = record.TvStandard != 0 ? record.TvStandard : record.DefaultStandard;
    const int32_t index = tr917::LookupStandard(standard);
    const sim::Chip& chip = s.chip();

    PictureData data;
    data.timing = timing;
    data.standard = StandardDisplay(standard);
    // A standard that the lookup does not find, shown by a negative index, is drawn with 525
    // lines. The active count below follows from the line count alone.
    data.lines = index >= 0 ? tr917::LinesPerFrameOf(index) : 525;
    data.activeLines = data.lines == 625 ? 576 : 487;
    data.desktopWidth = record.DesktopWidth;
    data.desktopHeight = record.DesktopHeight;
    data.positionX = record.State.LastPositionX;
    data.positionY = record.State.LastPositionY;
    data.xMin = record.PositionXMin;
    data.xMax = record.PositionXMax;
    data.yMin = record.PositionYMin;
    data.yMax = record.PositionYMax;
    // The scaler words come from the chip and not from the record, so the raster shows what was
    // written there. Reg06 and Reg08 need decoding because they can be negative.
    data.reg00 = static_cast<int32_t>(chip.Word(0x00));
    data.reg02 = static_cast<int32_t>(chip.Word(0x02));
    data.reg04 = static_cast<int32_t>(chip.Word(0x04));
    data.reg06 = Signed16(chip.Word(0x06));
    data.reg08 = DecodeReg08(chip.Word(0x08));
    data.reg38 = static_cast<int32_t>(chip.Word(0x38));
    data.outputState = record.OutputState;
    return data;
}

// Horizontally it works in graphics pixels counted from the start of the input window, then scales
// to samples. Take total 800, active 640, sync start 656, Reg00 100, Reg04 720 and Reg08 5: the
// window starts at 756, the next line's active part follows 44 pixels later and ends at 684, and D
// 1330 puts the picture on samples 45.7 to 710.7.
Raster ComputeRaster(const PictureData& d) {
    const TimingReport& t = d.timing;
    Raster r;
    r.scaleD = 1280 + 10 * d.reg08;
    r.samplesPerPixel = r.scaleD / 1280.0;
    r.windowStart = static_cast<int32_t>(t.HorizontalSyncStart) + d.reg00;
    // The window opens near the end of one line and the active pixels belong to the next, hence
    // the total less the start. The casts make the result signed: a window start of 816 on a line
    // of 800 gives -16, so the first 16 active pixels are cut on the left.
    r.activeOffset = static_cast<int32_t>(t.HorizontalTotal) - r.windowStart;
    const int32_t width = static_cast<int32_t>(t.HorizontalActive);
    r.cutLeft = std::max(0, -r.activeOffset);
    // With the active part ending at 684 and a Reg04 of 650, 34 pixels are cut on the right.
    r.cutRight = std::max(0, r.activeOffset + width - d.reg04);
    const double first = std::max(0, r.activeOffset);
    // Never less than first, so a window that ends before the active part yields a picture of zero
    // width, not a negative one.
    const double last =
        std::max(first, static_cast<double>(std::min(r.activeOffset + width, d.reg04)));
    // The window may scale to more samples than the TV line has, so both ends stop at 720. They
    // cannot fall below 0, since first is at least 0 and D is not negative.
    r.firstSample = std::min<double>(kActiveSamples, first * r.samplesPerPixel);
    r.lastSample = std::min<double>(kActiveSamples, last * r.samplesPerPixel);
    r.linesPerLine = static_cast<double>(d.lines) / t.VerticalTotal;
    r.blankLines = d.lines - d.activeLines;
    // The TV frame begins at the vertical sync start, so the lines from there to the end of the
    // graphics frame come before the picture. With total 525, sync start 490, active 480 and 525
    // TV lines, the picture runs from 35 to 515. That is independent of blankLines, which is 38
    // here, so the picture's top can lie inside the blanking band.
    r.firstLine = (static_cast<double>(t.VerticalTotal) - t.VerticalSyncStart) * r.linesPerLine;
    r.lastLine = r.firstLine + t.VerticalActive * r.linesPerLine;
    return r;
}

nlohmann::ordered_json RasterJson(const PictureData& d, const Raster& r) {
    // The ordered type keeps the keys in the order written here. The four sample and line keys at
    // the end match the data-field names that RenderSvg gives the same figures.
    return nlohmann::ordered_json{{"standard", d.standard},
                                  {"lines", d.lines},
                                  {"active_lines", d.activeLines},
                                  {"blank_lines", r.blankLines},
                                  {"samples", kActiveSamples},
                                  {"scale_d", r.scaleD},
                                  {"window_start", r.windowStart},
                                  {"active_offset", r.activeOffset},
                                  {"cut_left", r.cutLeft},
                                  {"cut_right", r.cutRight},
                                  {"first_sample", std::lround(r.firstSample)},
                                  {"last_sample", std::lround(r.lastSample)},
                                  {"first_line", std::lround(r.firstLine)},
                                  {"last_line", std::lround(r.lastLine)}};
}

// Draws the graphics frame on the left, the TV raster on the right and the columns of figures
// below. Both boxes are drawn to scale, so HorizontalTotal, VerticalTotal and the TV line count
// must not be zero: they are divisors here.
std::string RenderSvg(const PictureData& d, const Raster& r) {
    const TimingReport& t = d.timing;
    Svg svg;
    svg.Add(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    svg.Add(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}" font-family="DejaVu Sans, Verdana, sans-serif">)",
        kWidth, kHeight, kWidth, kHeight);
    svg.Rect(0, 0, kWidth, kHeight, "#ffffff");
    svg.Text(30, 34,
             fmt::format("TR917 display timing: {}, desktop {}\u00d7{}, position {},{}, output {}",
                         d.standard, d.desktopWidth, d.desktopHeight, d.positionX, d.positionY,
                         OutputStateName(d.outputState)),
             "start", "", 18, R"(font-weight="bold")");
    svg.Text(30, 54, d.source, "start", "", 12, R"(fill="#555")");

    // ---- The graphics frame -------------------------------------------------
    const double sx = kFrameW / t.HorizontalTotal;
    // Units per graphics line; 525 lines give about 0.69, and a line of 800 pixels gives 0.625
    // units per pixel across.
    const double sy = kFrameH / t.VerticalTotal;
    svg.Text(kFrameX, 80,
             fmt::format("Graphics frame (what the graphics controller generates): {} \u00d7 {} "
                         "pixels, lines",
                         t.HorizontalTotal, t.VerticalTotal),
             "start", "", 13, R"(font-weight="bold")");
    svg.Rect(kFrameX, kFrameY, kFrameW, kFrameH, kBlankFill, R"(stroke="#555")");
    // Painted over the blanking fill, so what stays grey to the right and below is the blanking.
    svg.Rect(kFrameX, kFrameY, t.HorizontalActive * sx, t.VerticalActive * sy, kActiveFill,
             fmt::format(R"(stroke="{}")", kActiveStroke).c_str());
    const double hsyncX = kFrameX + t.HorizontalSyncStart * sx;
    // Keeps a short sync visible: 2 lines of 525 would be 1.4 units high and are drawn as 2.
    const double hsyncW = std::max(2.0, (t.HorizontalSyncEnd - t.HorizontalSyncStart) * sx);
    const double vsyncY = kFrameY + t.VerticalSyncStart * sy;
    const double vsyncH = std::max(2.0, (t.VerticalSyncEnd - t.VerticalSyncStart) * sy);
    svg.Rect(hsyncX, kFrameY, hsyncW, kFrameH, kSyncFill, R"(fill-opacity="0.7")");
    svg.Rect(kFrameX, vsyncY, kFrameW, vsyncH, kSyncFill, R"(fill-opacity="0.7")");
    svg.Text(kFrameX + t.HorizontalActive * sx / 2, kFrameY + t.VerticalActive * sy / 2 - 8,
             fmt::format("active {} \u00d7 {}", t.HorizontalActive, t.VerticalActive), "middle", "",
             15);
    svg.Text(kFrameX + t.HorizontalActive * sx / 2, kFrameY + t.VerticalActive * sy / 2 + 12,
             "(desktop)", "middle", "", 12, R"(fill="#333")");
    // The rotation centre repeats the text's own anchor point; if the two differ, the label swings
    // away from the stripe. The literal needs its svg delimiter because the text contains a
    // closing parenthesis followed by a quote, which would end a plain raw string.
    svg.Text(hsyncX + hsyncW / 2 + 4, kFrameY + kFrameH / 2, "HSync", "middle", "", 11,
             fmt::format(R"svg(fill="#fff" transform="rotate(-90 {:.1f} {:.1f})")svg",
                         hsyncX + hsyncW / 2 + 4, kFrameY + kFrameH / 2)
                 .c_str());
    svg.Text(kFrameX + kFrameW - 6, vsyncY - 3, "VSync", "end", "", 11);
    // Centred between the right edge of the active area and that of the frame.
    svg.Text(kFrameX + (t.HorizontalActive * sx + kFrameW) / 2, kFrameY + 14, "blanking", "middle",
             "", 11, R"(fill="#555")");
    // The encoder's input window, over the active lines; it may run past the
    // end of the line into the next one.
    const double windowFrom = r.windowStart;
    // Can exceed the line: a start of 756 and a Reg04 of 720 end at 1476 on a line of 800, drawn
    // as 756..800 and 0..676.
    const double windowTo = r.windowStart + static_cast<double>(d.reg04);
    const double total = t.HorizontalTotal;
    // The colour is that of kWindowStroke, which the caption below the waveforms uses; change both
    // together.
    const char* dash = R"(stroke="#e6550d" stroke-width="2" stroke-dasharray="6 3")";
    auto windowPart = [&](double from, double to) {
        // Inset by 2 at the top and bottom so that the dashes do not fall on the outline of the
        // active area.
        svg.Rect(kFrameX + from * sx, kFrameY + 2, (to - from) * sx, t.VerticalActive * sy - 4,
                 "none", dash);
    };
    if (windowTo <= total) {
        windowPart(windowFrom, windowTo);
    } else {
        // A window that starts beyond the line gives an empty first part, and the second then
        // begins at the excess: 816..1536 on a line of 800 is drawn as 16..736.
        windowPart(std::min(windowFrom, total), total);
        windowPart(std::max(0.0, windowFrom - total), windowTo - total);
    }

    TopTicks(svg,
             {{0, "0", ""},
              {static_cast<double>(t.HorizontalActive), fmt::format("{}", t.HorizontalActive),
               "HorizontalActive"},
              {static_cast<double>(t.HorizontalSyncStart), fmt::format("{}", t.HorizontalSyncStart),
               "HorizontalSyncStart"},
              {static_cast<double>(t.HorizontalSyncEnd), fmt::format("{}", t.HorizontalSyncEnd),
               "HorizontalSyncEnd"},
              {static_cast<double>(t.HorizontalTotal), fmt::format("{}", t.HorizontalTotal),
               "HorizontalTotal"}},
             kFrameX, sx, kFrameY);
    LeftTicks(svg,
              {{0, "0", ""},
               {static_cast<double>(t.VerticalActive), fmt::format("{}", t.VerticalActive),
                "VerticalActive"},
               {static_cast<double>(t.VerticalSyncStart), fmt::format("{}", t.VerticalSyncStart),
                "VerticalSyncStart"},
               {static_cast<double>(t.VerticalSyncEnd), fmt::format("{}", t.VerticalSyncEnd),
                "VerticalSyncEnd"},
               {static_cast<double>(t.VerticalTotal), fmt::format("{}", t.VerticalTotal),
                "VerticalTotal"}},
              kFrameY, sy, kFrameX);

    // Sync and blank as waveforms along the line (below) and the frame (right).
    const double waveY = kFrameY + kFrameH + 36;
    // SVG's y grows downwards, so the pulse is drawn as a dip of 12 units. It shares sx with the
    // frame above and lines up with it: a sync of 656..752 on a line of 800 runs from x 560 to
    // 620.
    auto hWave = [&](double y, double from, double to, const char* name) {
        const double x1 = kFrameX + from * sx, x2 = kFrameX + to * sx;
        svg.Polyline(
            {{kFrameX, y}, {x1, y}, {x1, y + 12}, {x2, y + 12}, {x2, y}, {kFrameX + kFrameW, y}},
            "#000");
        svg.Text(kFrameX - 8, y + 10, name, "end", "", 11);
    };
    hWave(waveY, t.HorizontalSyncStart, t.HorizontalSyncEnd, "HSYNC");
    hWave(waveY + 22, t.HorizontalBlankStart, t.HorizontalBlankEnd, "HBLANK");
    const double waveX = kFrameX + kFrameW + 18;
    // The same trace turned by a quarter, running down beside the frame with the pulse to the
    // right.
    auto vWave = [&](double x, double from, double to, const char* name) {
        const double y1 = kFrameY + from * sy, y2 = kFrameY + to * sy;
        svg.Polyline(
            {{x, kFrameY}, {x, y1}, {x + 12, y1}, {x + 12, y2}, {x, y2}, {x, kFrameY + kFrameH}},
            "#000");
        svg.Text(x + 6, kFrameY + kFrameH + 16, name, "middle", "", 10);
    };
    vWave(waveX, t.VerticalSyncStart, t.VerticalSyncEnd, "VSYNC");
    vWave(waveX + 44, t.VerticalBlankStart, t.VerticalBlankEnd, "VBLANK");
    svg.Text(kFrameX, waveY + 58,
             fmt::format("encoder input window (dashed): from pixel {} (HorizontalSyncStart {} + "
                         "Reg00 {}), Reg04 {} pixels",
                         r.windowStart, t.HorizontalSyncStart, d.reg00, d.reg04),
             "start", "", 11, fmt::format(R"(fill="{}")", kWindowStroke).c_str());

    // ---- The TV raster ------------------------------------------------------
    const double tx = kTvW / kActiveSamples;
    // Units per TV line. The blanking band and the active band drawn with it fill the box exactly,
    // because blankLines is the line count less the active lines.
    const double ty = kTvH / d.lines;
    svg.Text(kTvX, 80,
             fmt::format("TV raster, {}: {} lines, {} active, {} samples", d.standard, d.lines,
                         d.activeLines, kActiveSamples),
             "start", "", 13, R"(font-weight="bold")");
    svg.Rect(kTvX, kTvY, kTvW, r.blankLines * ty, kBlankFill, R"(stroke="#555")");
    svg.Rect(kTvX, kTvY + r.blankLines * ty, kTvW, d.activeLines * ty, kTvActiveFill,
             R"(stroke="#555")");
    // ComputeRaster has limited the samples to the line, so the rectangle stays inside the box
    // across. Down, it does so as long as VerticalActive does not exceed VerticalSyncStart.
    svg.Rect(
        kTvX + r.firstSample * tx, kTvY + r.firstLine * ty, (r.lastSample - r.firstSample) * tx,
        (r.lastLine - r.firstLine) * ty, kActiveFill,
        fmt::format(R"(fill-opacity="0.9" stroke="{}" stroke-width="1.5")", kActiveStroke).c_str());
    svg.Text(kTvX + (r.firstSample + r.lastSample) / 2 * tx,
             kTvY + (r.firstLine + r.lastLine) / 2 * ty, "picture", "middle", "", 14);
    svg.Text(kTvX + kTvW / 2, kTvY + r.blankLines * ty / 2 + 4,
             fmt::format("vertical blanking, {} lines", r.blankLines), "middle", "", 10);
    TopTicks(svg,
             {{0, "0", ""},
              {r.firstSample, Figure(r.firstSample), "first_sample"},
              {r.lastSample, Figure(r.lastSample), "last_sample"},
              {static_cast<double>(kActiveSamples), fmt::format("{}", kActiveSamples), ""}},
             kTvX, tx, kTvY);
    // An output that is not on sends the TV no picture: the raster says so
    // over what the scaler words would make of it.
    if (d.outputState != TvOn) {
        // Has to follow the picture rectangle to cover it; at 0.85 opacity the raster still shows
        // faintly underneath.
        svg.Rect(kTvX, kTvY, kTvW, kTvH, "#ffffff",
                 R"(fill-opacity="0.85" stroke="#b30000" stroke-width="2")");
        svg.Text(kTvX + kTvW / 2, kTvY + kTvH / 2 - 8,
                 fmt::format("Output {}", OutputStateName(d.outputState)), "middle", "", 18,
                 R"(fill="#b30000" font-weight="bold")");
        svg.Text(kTvX + kTvW / 2, kTvY + kTvH / 2 + 14,
                 d.outputState == TvBlank ? "the TV shows black" : "the TV receives no signal",
                 "middle", "", 13, R"(fill="#b30000")");
    }
    // Line figures on the right of the raster.
    {
        std::vector<Tick> ticks = {
            {0, "graphics VSync start 0", ""},
            {static_cast<double>(r.blankLines), fmt::format("first active line {}", r.blankLines),
             ""},
            {r.firstLine, fmt::format("picture top {}", Figure(r.firstLine)), "first_line"},
            {r.lastLine, fmt::format("picture bottom {}", Figure(r.lastLine)), "last_line"},
            {static_cast<double>(d.lines), fmt::format("{}", d.lines), ""}};
        std::sort(ticks.begin(), ticks.end(),
                  [](const Tick& a, const Tick& b) { return a.value < b.value; });
        std::vector<double> at;
        for (const Tick& tk : ticks) at.push_back(kTvY + tk.value * ty);
        const std::vector<double> spread = Spread(at, 14, kTvY - 4, kTvY + kTvH + 30);
        for (size_t i = 0; i < ticks.size(); ++i) {
            const double x = kTvX + kTvW;
            svg.Line(x, at[i], x + 6, at[i], "#000");
            svg.Line(x + 6, at[i], x + 12, spread[i] - 4, "#999", 0.6);
            svg.Text(x + 14, spread[i], ticks[i].label, "start", ticks[i].field, 10);
        }
    }
    svg.Text(kTvX, kTvY + kTvH + 24,
             fmt::format("scale {} samples per pixel (D {} = 1280 + 10 \u00d7 Reg08 {})",
                         fmt::format("{:.3f}", r.samplesPerPixel), r.scaleD, d.reg08),
             "start", "", 11);
    svg.Text(kTvX, kTvY + kTvH + 40,
             fmt::format("{:.3f} TV lines per graphics line ({} / VerticalTotal {})",
                         r.linesPerLine, d.lines, t.VerticalTotal),
             "start", "", 11);
    if (r.cutLeft > 0 || r.cutRight > 0) {
        svg.Text(kTvX, kTvY + kTvH + 56,
                 fmt::format("not shown: {} active pixels on the left, {} on the right", r.cutLeft,
                             r.cutRight),
                 "start", "", 11, R"(fill="#b30000")");
    }

    // ---- The figures ----------------------------------------------------------
    struct Item {
        std::string name;
        // 64 bits hold signed positions and unsigned 32-bit fields alike.
        int64_t value;
        std::string field;
    };
    const std::vector<std::vector<Item>> columns = {
        {{"HorizontalTotal", t.HorizontalTotal, "HorizontalTotal"},
         {"HorizontalActive", t.HorizontalActive, "HorizontalActive"},
         {"HorizontalBlankStart", t.HorizontalBlankStart, "HorizontalBlankStart"},
         {"HorizontalBlankEnd", t.HorizontalBlankEnd, "HorizontalBlankEnd"},
         {"HorizontalSyncStart", t.HorizontalSyncStart, "HorizontalSyncStart"},
         {"HorizontalSyncEnd", t.HorizontalSyncEnd, "HorizontalSyncEnd"},
         {"TimingFlags", t.TimingFlags, "TimingFlags"}},
        {{"VerticalTotal", t.VerticalTotal, "VerticalTotal"},
         {"VerticalActive", t.VerticalActive, "VerticalActive"},
         {"VerticalBlankStart", t.VerticalBlankStart, "VerticalBlankStart"},
         {"VerticalBlankEnd", t.VerticalBlankEnd, "VerticalBlankEnd"},
         {"VerticalSyncStart", t.VerticalSyncStart, "VerticalSyncStart"},
         {"VerticalSyncEnd", t.VerticalSyncEnd, "VerticalSyncEnd"}},
        {{"LastPositionX (programmed)", d.positionX, "LastPositionX"},
         {"PositionXMin", d.xMin, "PositionXMin"},
         {"PositionXMax", d.xMax, "PositionXMax"},
         {"LastPositionY (programmed)", d.positionY, "LastPositionY"},
         {"PositionYMin", d.yMin, "PositionYMin"},
         {"PositionYMax", d.yMax, "PositionYMax"}},
        {{"Reg00 (0x00)", d.reg00, "Reg00"},
         {"Reg02 (0x02)", d.reg02, "Reg02"},
         {"Reg04 (0x04)", d.reg04, "Reg04"},
         {"Reg06 (0x06)", d.reg06, "Reg06"},
         {"Reg08 (0x08)", d.reg08, "Reg08"},
         {"Reg38 (0x38)", d.reg38, "Reg38"}},
    };
    // Matched to the columns by index, so a new column needs its title at the same place here.
    const char* titles[] = {"TimingReport, horizontal", "TimingReport, vertical",
                            "position and its ranges", "scaler words written"};
    for (size_t c = 0; c < columns.size(); ++c) {
        const double x = 40 + 280 * static_cast<double>(c);
        svg.Text(x, kLegendY, titles[c], "start", "", 12, R"(font-weight="bold")");
        for (size_t i = 0; i < columns[c].size(); ++i) {
            const Item& item = columns[c][i];
            // Seven rows, the longest column, end at 747 and stay clear of the footnotes at 786.
            const double y = kLegendY + 20 + 17 * static_cast<double>(i);
            svg.Text(x, y, item.name, "start", "", 12);
            // Flags are read bit by bit, so this one is shown in hex; it is picked out by its
            // field name.
            const std::string value = item.field == "TimingFlags"
                                          ? fmt::format("0x{:02X}", item.value)
                                          : fmt::format("{}", item.value);
            // Right-aligned 220 from the column's start, which leaves 60 units before the next
            // column.
            svg.Text(x + 220, y, value, "end", item.field, 12);
        }
    }
    // SVG text does not wrap by itself, so the note is split by hand into two lines.
    svg.Text(30, kHeight - 34,
             "The TV raster is read from the scaler words: the input window starts Reg00 pixels "
             "after the horizontal sync start and its Reg04 pixels",
             "start", "", 10, R"(fill="#555")");
    svg.Text(30, kHeight - 20,
             "are scaled by D/1280 onto 720 samples; the graphics frame fills the TV frame, taken "
             "to begin at the vertical sync start with its blanking lines.",
             "start", "", 10, R"(fill="#555")");
    // Closes the root element opened at the top, so nothing may be added after it.
    svg.Add("</svg>");
    return svg.text;
}

}  // namespace tool
