// Writes the program's icons: a biconvex lens focusing parallel rays, drawn by the program's
// own picture code (element symbols and ray tracing into the 640x350 graphics screen), cut to
// a square around lens and focus and reduced to each size of the desktop's icon theme. Each
// icon pixel shows the brightest picture pixel of its block, so that the one-pixel rays stay
// visible at 32x32.
//
// Usage: brelux_icons OUTPUT-DIR   (writes OUTPUT-DIR/hicolor/NxN/apps/brelux.png)
#include "app/reset.h"
#include "bench/catalogue.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/raytrace.h"
#include "graphics/symbols.h"
#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "platform/headless/headless.h"
#include "platform/render.h"
#include "ui/screen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int iconSizes[] = {32, 48, 64, 128, 256};
// The square of the picture that becomes the icon: lens and focus, in picture pixels. The
// picture's pixels are shown 8/7 as high as wide (350 lines on a 4:3 screen of 400), so 350
// columns and 306 lines look square.
constexpr int cropLeft = 125, cropWidth = 350;
constexpr int cropTop = 22, cropHeight = 306;
constexpr int rayColour = 14;  // yellow

[[noreturn]] void fail(const std::string& text)
{
    std::fprintf(stderr, "brelux_icons: %s\n", text.c_str());
    std::exit(1);
}

// The bench: a thin lens of focal length 150 at 220 and seven rays parallel to the axis, 40
// apart, that meet in its focus at 370 and spread again towards a screen outside the icon.
void drawPicture()
{
    useBackend(headlessBackend());
    resetProgramState();
    startHeadless({}, {});
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    openGraphics();
    if (textMode())
        fail("the graphics mode did not open");
    auto place = [](int16_t kind, const std::optional<ElementMatrices>& m, double position, double halfAperture) {
        Element* e = newElementRecord();
        if (!m || !e)
            fail("no element");
        setKindFields(*e, kind);
        e->matrixForward = m->forward;
        e->matrixBackward = m->backward;
        e->position = position;
        e->halfAperture = halfAperture;
        if (!linkElement(e))
            fail("an element does not fit on the bench");
    };
    place(ThinLens, thinLensMatrices(150.0), 220.0, 140.0);
    place(Screen, identityMatrices(), 630.0, 500.0);  // beyond the icon: the rays run on to it
    setLightSourcePosition(0.0);
    setVectorCount(7);
    for (int i = 0; i < 7; ++i)
        setInitialVector(i, RayVector{(i - 3) * 40.0, 0.0});
    traceRays(RayDrawing::RaysOnly, rayColour);
    drawAllElements();
}

unsigned brightness(const uint8_t* p) { return 299u * p[0] + 587u * p[1] + 114u * p[2]; }

// The crop reduced to size x size, each pixel the brightest of the picture pixels it covers.
RgbImage reduced(const RgbImage& picture, int size)
{
    RgbImage icon;
    icon.width = icon.height = size;
    icon.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int x0 = cropLeft + x * cropWidth / size, x1 = cropLeft + (x + 1) * cropWidth / size;
            const int y0 = cropTop + y * cropHeight / size, y1 = cropTop + (y + 1) * cropHeight / size;
            const uint8_t* best = nullptr;
            for (int py = y0; py < std::max(y1, y0 + 1); ++py)
                for (int px = x0; px < std::max(x1, x0 + 1); ++px) {
                    const uint8_t* p = &picture.rgb[(static_cast<std::size_t>(py) * picture.width + px) * 3];
                    if (!best || brightness(p) > brightness(best))
                        best = p;
                }
            std::copy(best, best + 3, &icon.rgb[(static_cast<std::size_t>(y) * size + x) * 3]);
        }
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        fail("usage: brelux_icons OUTPUT-DIR");
    drawPicture();
    const RgbImage picture = renderScreen();
    if (picture.width != framebufferWidth || picture.height != framebufferHeight)
        fail("the graphics screen is not shown");
    for (int size : iconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const fs::path directory = fs::path(argv[1]) / "hicolor" / name / "apps";
        std::error_code error;
        fs::create_directories(directory, error);
        if (!writePng((directory / "brelux.png").string(), reduced(picture, size)))
            fail("cannot write " + (directory / "brelux.png").string());
    }
    return 0;
}
