// A BGI-style graphics library over the 640x350 framebuffer: detection, start and close,
// result codes and messages, colours, pixels, lines, text and the exclusive-or write mode.
// It needs no driver files; the adapter it finds is a VGA whose 640x350 mode it can show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GraphDriver {
constexpr int Detect = 0, Cga = 1, Mcga = 2, Ega = 3, Ega64 = 4, EgaMono = 5, Ibm8514 = 6;
constexpr int HercMono = 7, Att400 = 8, Vga = 9, Pc3270 = 10;
} // namespace GraphDriver

namespace GraphModeNumber {
constexpr int EgaLo = 0, EgaHi = 1;             // 640x200, 640x350
constexpr int VgaLo = 0, VgaMed = 1, VgaHi = 2; // 640x200, 640x350, 640x480
} // namespace GraphModeNumber

namespace GraphError {
constexpr int Ok = 0, NoInitGraph = -1, NotDetected = -2, FileNotFound = -3, InvalidDriver = -4;
constexpr int NoLoadMem = -5, NoScanMem = -6, NoFloodMem = -7, FontNotFound = -8;
constexpr int NoFontMem = -9, InvalidMode = -10, Error = -11, IoError = -12;
constexpr int InvalidFont = -13, InvalidFontNum = -14, InvalidVersion = -18;
} // namespace GraphError

namespace TextJustify {
constexpr int Left = 0, Center = 1, Right = 2;  // horizontal
constexpr int Bottom = 0, Top = 2;              // vertical (Center as above)
} // namespace TextJustify

namespace TextFont {
constexpr int Default = 0, Triplex = 1, Small = 2, SansSerif = 3, Gothic = 4;
constexpr int Horizontal = 0, Vertical = 1;
} // namespace TextFont

namespace WriteMode {
constexpr int Copy = 0, Xor = 1;
} // namespace WriteMode

// The palette of the open mode: its size and the hardware colour of every index.
struct Palette {
    int size = 16;
    uint8_t colours[16] = {};
};

// The installed adapter and its best mode (a VGA, 640x480).
void detectGraph(int& driver, int& mode);
// Opens the mode; Detect picks the best mode. The directory is where drivers would be looked
// for: this library has none to load, so any directory is accepted. Setting the environment
// variable BRELUX_GRAPHICS_FAIL to a negative code makes the start fail with that code.
void initGraph(int& driver, int& mode, std::string_view driverDirectory);
// The code of the last operation that can fail (0 or negative); reading it resets it to 0.
int graphResult();
// The message text for a result code (driver and font file names filled in).
std::string graphErrorMsg(int code);
// Largest pixel coordinates of the mode (639, 349).
int getMaxX();
int getMaxY();
Palette getPalette();
int getMaxColor();
// Clears the whole graphics screen to colour 0.
void clearDevice();
// Ends the graphics mode; the text screen comes back empty, as after a mode switch.
void closeGraph();
// The drawing colour (0 ... getMaxColor); later lines and texts use it.
void setColor(int colour);
int getColor();
// One pixel; points outside the screen are ignored. Always drawn normally.
void putPixel(int x, int y, int colour);
// putPixel(x, ys[k], colour) for k = 0 ... count - 1, in that order.
void putPixelsInColumn(int x, const int* ys, std::size_t count, int colour);
// A line with both end points, clipped to the screen; exclusive-or in WriteMode::Xor.
void line(int x1, int y1, int x2, int y2);
// line() without telling the sink, and the sink told of a line without drawing it: for lines
// that are watched as one but drawn as several (the steps of a curve piece within a column).
void unreportedLine(int x1, int y1, int x2, int y2);
void reportLine(int x1, int y1, int x2, int y2);
void setTextJustify(int horizontal, int vertical);
// Only the 8x8 default font is built in; another font leaves it and reports FontNotFound.
void setTextStyle(int font, int direction, int size);
// CP437 text in the 8x8 graphics glyphs, placed by the justification; clipped per pixel.
void outTextXY(int x, int y, std::string_view text);
// The same text with every glyph pixel exclusive-ored into the screen, whatever the write
// mode: written twice at the same place it is gone again.
void xorTextXY(int x, int y, std::string_view text);
// WriteMode::Copy or WriteMode::Xor (lines only).
void setWriteMode(int mode);
int getWriteMode();

// A text the library drew and whose glyphs still stand on the screen, for backends that cannot
// show the pixels readably (the terminal places it as characters). `left` and `top` are the
// pixel corner of its first glyph, each glyph `8 * size` pixels square; a vertical text reads
// upwards from the bottom.
struct GraphText {
    int left = 0, top = 0, size = 1;
    bool vertical = false;
    uint8_t colour = 15;
    std::string text;  // CP437; a character whose glyph was drawn over or erased is 0
};
// The texts standing on the screen now, oldest first (a later one drawn over an older).
std::vector<GraphText> graphTexts();
// The drawing cursor's pixel position, for backends that mark it in their own way; a negative
// x hides it. Cleared with the screen.
void setGraphCursor(int x, int y);
bool graphCursor(int& x, int& y);
// Watches what reaches the screen: every line (as given, before clipping, with its colour and
// write mode), every pixel, every text (its top-left corner after justification, its scale,
// and whether its glyphs were exclusive-ored), and every clearing of the screen. Any pointer
// may be null.
struct GraphSink {
    void (*line)(int x1, int y1, int x2, int y2, int colour, bool exclusiveOr);
    void (*pixel)(int x, int y, int colour);
    void (*text)(long long left, long long top, std::string_view text, int colour, int scale, bool vertical,
                 bool exclusiveOr);
    void (*cleared)();
};
// The sink (nullptr: none); it stays set across opening and closing the mode.
void setGraphSink(const GraphSink* sink);
// A text drawn normally where the last one stands skips the glyphs whose pixels are known to
// hold its colour already (on by default; off every glyph is written, for comparing).
void setGlyphPlaceKeeping(bool on);
// A column of pixels put again as the last one, while its pixels are known to stand, is only
// told to the sink (on by default; off its pixels are written again, for comparing).
void setColumnDotKeeping(bool on);

// True while a graphics mode is open.
bool graphOpen();
// The driver directory last given to initGraph (for tests).
const std::string& graphDriverDirectory();
// Closed, default settings, nothing remembered.
void resetGraphLibrary();
