/*
 * Produces RGB images of what the emulated screen holds at the moment of the call. renderScreen
 * takes the graphics path or the text path, and both fill a black image pixel by pixel, turning
 * colour numbers into RGB through one palette. The text cursor is a separate pass over a finished
 * text image, so a caller that wants it draws it before scaling. No image is kept between calls.
 */
#include "platform/render.h"

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/textscreen.h"

namespace {

constexpr uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr int cellWidth = 8;
constexpr int cellHeight = 16;
// The pixel rows of a cell that the text cursor covers (the PC's default underline).
constexpr int cursorFirstRow = 13;
constexpr int cursorLastRow = 14;

// The caller keeps x and y inside the image. Pixels are three bytes in the order red, green, blue:
// in a 640 wide image, x 2 and y 1 start at byte (640 + 2) * 3 = 1926.
void putPixel(RgbImage& image, int x, int y, uint32_t colour)
{
    uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
}

RgbImage blankImage(int width, int height)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    return image;
}

RgbImage renderText(bool blinkOn)
{
    RgbImage image = blankImage(textImageWidth, textImageHeight);
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const TextCell& cell = cellAt(column, row);
            uint32_t foreground = palette[cell.attribute & 0x0F];
            // Bit 7 means blinking, which leaves three bits for the background: attribute 0x9E is
            // colour 14 on colour 1, blinking.
            uint32_t background = palette[(cell.attribute >> 4) & 0x07];
            bool hidden = (cell.attribute & 0x80) && !blinkOn;
            const uint8_t* glyph = textGlyph(cell.character);
            int left = (column - 1) * cellWidth;
            int top = (row - 1) * cellHeight;
            for (int y = 0; y < cellHeight; ++y) {
                // A hidden character loses its glyph bits but keeps its background, so the cell
                // does not change colour as it blinks.
                uint8_t bits = hidden ? 0 : glyph[y];
                for (int x = 0; x < cellWidth; ++x)
                    putPixel(image, left + x, top + y, (bits & (0x80 >> x)) ? foreground : background);
            }
        }
    return image;
}

RgbImage renderGraphics()
{
    RgbImage image = blankImage(framebufferWidth, framebufferHeight);
    const uint8_t* pixels = framebufferPixels();
    for (int y = 0; y < framebufferHeight; ++y)
        for (int x = 0; x < framebufferWidth; ++x)
            putPixel(image, x, y, palette[pixels[y * framebufferWidth + x] & 0x0F]);
    return image;
}

} // namespace

uint32_t paletteColour(int index) { return palette[index & 0x0F]; }

RgbImage renderScreen(bool blinkOn)
{
    return graphicsScreenShown() ? renderGraphics() : renderText(blinkOn);
}

void drawTextCursor(RgbImage& image)
{
    // The size is the only mark of a text image; a graphics or resized picture is left as it is.
    if (image.width != textImageWidth || image.height != textImageHeight)
        return;
    int column = cursorScreenColumn();
    int row = cursorScreenRow();
    if (column < 1 || column > screenColumns || row < 1 || row > screenRows)
        return;
    uint32_t colour = palette[cellAt(column, row).attribute & 0x0F];
    int left = (column - 1) * cellWidth;
    int top = (row - 1) * cellHeight;
    for (int y = cursorFirstRow; y <= cursorLastRow; ++y)
        for (int x = 0; x < cellWidth; ++x)
            putPixel(image, left + x, top + y, colour);
}

RgbImage scaleImage(const RgbImage& image, int width, int height)
{
    // Negative sizes must stop here, as blankImage would turn them into huge unsigned ones.
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0)
        return {};
    RgbImage scaled = blankImage(width, height);
    for (int y = 0; y < height; ++y) {
        // The source pixel whose span holds the centre of the target pixel.
        int sy = static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * image.height / (2 * height));
        for (int x = 0; x < width; ++x) {
            // The product is 64-bit so that large sizes do not overflow. From 640 to 320 columns,
            // x 0 reads column 1 and x 319 reads 639, so the index stays below the source width.
            int sx = static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * image.width / (2 * width));
            const uint8_t* from = &image.rgb[(static_cast<std::size_t>(sy) * image.width + sx) * 3];
            uint8_t* to = &scaled.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return scaled;
}
