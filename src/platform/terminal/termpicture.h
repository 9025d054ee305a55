// What the terminal shows for the screens: the graphics screen downsampled to braille cells
// (2x4 dots per cell, each cell in the colour most of its dots have), where the picture goes
// in a terminal of a given size, and ASCII stand-ins for terminals without UTF-8. Pure
// functions without terminal I/O.
#pragma once

#include <cstdint>
#include <vector>

struct BrailleCell {
    char32_t character = U' ';  // a braille pattern U+2801-U+28FF, or a blank without dots
    uint8_t colour = 0;         // colour index of the lit dots (0 for a blank)
};

// A block of terminal cells, 0-based.
struct CellArea {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
};

// The text screen's place in a terminal of the given size (centred); empty (no columns) when
// the terminal is smaller than 80x25.
CellArea textScreenArea(int terminalColumns, int terminalRows);
// The largest centred block in which the 640x350 picture keeps its 4:3 shape, taking a
// terminal cell to be twice as high as wide.
CellArea pictureArea(int terminalColumns, int terminalRows);

// Downsamples a picture of colour indices (0 is the background) to columns x rows braille
// cells, row by row: a dot is lit when any pixel it covers is not 0, and a cell takes the
// colour that lights the most of its dots (on a tie the higher colour index).
std::vector<BrailleCell> brailleCells(const uint8_t* pixels, int width, int height, int columns,
                                      int rows);

// An ASCII character that stands in for a CP437 character (box lines, umlauts, arrows) on a
// terminal that cannot show it.
char asciiStandIn(uint8_t cp437Code);
// An ASCII stand-in for a braille cell: denser characters for more dots.
char asciiForBraille(char32_t braille);
