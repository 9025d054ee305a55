/*
 * Fits an 80x25 text screen or a graphics picture into a terminal and turns graphics pixels into
 * characters. The two area functions return centred blocks, and an empty block means nothing fits.
 * brailleCells works in two votes: the pixels under a dot choose its colour, then the lit dots
 * choose the cell's colour. The ASCII functions translate single characters afterwards, through
 * fixed tables. Nothing here keeps state between calls.
 */
#include "platform/terminal/termpicture.h"

#include "platform/textscreen.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Stand-ins for the glyphs of the control codes 0x00-0x1F and for 0x80-0xFF.
constexpr char lowStandIns[] = " oo****.#o#mf~~*><|!PS_|^v><L-^v";
constexpr char highStandIns[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?" "?!<>"
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
// 32 and 128 characters plus the terminating NUL; asciiStandIn indexes both tables without a
// bounds check.
static_assert(sizeof lowStandIns == 33 && sizeof highStandIns == 129);

// Bit of the braille pattern for the dot in column x (0-1) and row y (0-3) of a cell.
constexpr uint8_t dotBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The index with the largest count, the higher index on a tie; 0 when all counts are 0.
int mostFrequent(const std::array<int, 16>& counts)
{
    int best = 0;
    // Scanning upwards with >= lets a later equal count win; the > 0 test keeps empty counters
    // from displacing index 0.
    for (int i = 1; i < 16; ++i)
        if (counts[i] > 0 && counts[i] >= counts[best])
            best = i;
    return counts[best] > 0 ? best : 0;
}

} // namespace

CellArea textScreenArea(int terminalColumns, int terminalRows)
{
    if (terminalColumns < screenColumns || terminalRows < screenRows)
        return {};
    return {(terminalColumns - screenColumns) / 2, (terminalRows - screenRows) / 2, screenColumns,
            screenRows};
}

CellArea pictureArea(int terminalColumns, int terminalRows)
{
    if (terminalColumns <= 0 || terminalRows <= 0)
        return {};
    // Shown at 4:3 with cells twice as high as wide: columns / (2 rows) = 4 / 3.
    int rows = std::min(terminalRows, terminalColumns * 3 / 8);
    // Adding 1 before dividing by 3 rounds to the nearest column: 80x25 gives 25 rows and 201 / 3
    // = 67 columns, placed at column 6.
    int columns = std::min(terminalColumns, (rows * 8 + 1) / 3);
    // Terminals under 3 columns wide end here, as their row count rounds down to 0.
    if (rows <= 0 || columns <= 0)
        return {};
    return {(terminalColumns - columns) / 2, (terminalRows - rows) / 2, columns, rows};
}

std::vector<BrailleCell> brailleCells(const uint8_t* pixels, int width, int height, int columns,
                                      int rows)
{
    std::vector<BrailleCell> cells(static_cast<std::size_t>(std::max(columns, 0) * std::max(rows, 0)));
    if (columns <= 0 || rows <= 0 || width <= 0 || height <= 0)
        return cells;
    const int dotsX = columns * 2;
    const int dotsY = rows * 4;
    // Pixel ranges of each dot column and dot row; every dot covers at least one pixel.
    auto range = [](int dot, int dots, int size) {
        // The product is formed in 64 bits so that it cannot overflow int. With 350 pixels on 100
        // dots, dot 1 covers pixels 3 to 6.
        int from = static_cast<int>(static_cast<long long>(dot) * size / dots);
        int to = static_cast<int>(static_cast<long long>(dot + 1) * size / dots);
        return std::pair<int, int>(std::min(from, size - 1), std::max(to, std::min(from, size - 1) + 1));
    };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            std::array<int, 16> dotColours{};
            uint8_t pattern = 0;
            for (int y = 0; y < 4; ++y) {
                auto [top, bottom] = range(row * 4 + y, dotsY, height);
                for (int x = 0; x < 2; ++x) {
                    auto [left, right] = range(column * 2 + x, dotsX, width);
                    std::array<int, 16> pixelColours{};
                    for (int py = top; py < bottom; ++py)
                        for (int px = left; px < right; ++px)
                            ++pixelColours[pixels[py * width + px] & 15];
                    // Without the background's count, a single coloured pixel outvotes any number
                    // of background ones.
                    pixelColours[0] = 0;
                    int colour = mostFrequent(pixelColours);
                    if (colour != 0) {
                        pattern |= dotBits[y][x];
                        ++dotColours[colour];
                    }
                }
            }
            BrailleCell& cell = cells[static_cast<std::size_t>(row * columns + column)];
            if (pattern != 0) {
                cell.character = 0x2800 + pattern;
                cell.colour = static_cast<uint8_t>(mostFrequent(dotColours));
            }
        }
    return cells;
}

char asciiStandIn(uint8_t code)
{
    if (code < 0x20)
        return lowStandIns[code];
    if (code == 0x7F)
        return '^';
    if (code < 0x80)
        return static_cast<char>(code);
    return highStandIns[code - 0x80];
}

char asciiForBraille(char32_t braille)
{
    if (braille < 0x2800 || braille > 0x28FF)
        return ' ';
    // The count runs from 0 to 8, matching the nine shades; 5 dots give '*'.
    int dots = std::popcount(static_cast<unsigned>(braille - 0x2800));
    static constexpr char shades[] = " ..::**##";
    return shades[dots];
}
