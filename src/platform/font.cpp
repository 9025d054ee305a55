#include "platform/font.h"

// Placeholder until the font reader lands: solid boxes.
namespace {
uint8_t box[16] = {0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0, 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0};
}
bool loadFonts(std::string&) { return true; }
const uint8_t* textGlyph(uint8_t) { return box; }
const uint8_t* graphicsGlyph(uint8_t) { return box; }
