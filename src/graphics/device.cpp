/*
 * Switches between the text screen and the graphics mode, with textMode() deciding whether an open
 * starts the library or just clears the picture. Driver and mode outlive a close, so a later open
 * reuses them. Only a successful start reaches the maps, the mouse range and the colours.
 */
#include "graphics/device.h"

#include "graphics/drawing.h"
#include "graphics/picture.h"
#include "platform/graph.h"
#include "platform/lineinput.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cstdlib>

namespace {

struct DeviceState {
    int16_t driver = 0;
    int16_t mode = 0;
    bool vgaMediumMode = true;
};

DeviceState state;

// The drivers whose palette size is their number of colours.
bool paletteDriver(int driver)
{
    return driver == GraphDriver::Mcga || driver == GraphDriver::Ega || driver == GraphDriver::Ega64 ||
           driver == GraphDriver::Vga;
}

const ResetRegistration registration{ResetLayer::Graphics, "device", resetGraphicsDevice};

} // namespace

void openGraphics()
{
    if (!textMode()) {
        clearDevice();
        return;
    }
    int driver = state.driver, mode = state.mode;
    if (driver == GraphDriver::Detect)
        detectGraph(driver, mode);
    if (state.vgaMediumMode && driver == GraphDriver::Vga)
        mode = GraphModeNumber::VgaMed;
    const char* directory = std::getenv("BGIDIR");
    startPictureRecording();  // the picture is kept as vectors too, for its export
    initGraph(driver, mode, directory != nullptr ? directory : "");
    // Stored before the result is checked, so even after a failed start the next open skips
    // detection.
    state.driver = static_cast<int16_t>(driver);
    state.mode = static_cast<int16_t>(mode);
    if (int code = graphResult(); code != GraphError::Ok) {
        clearScreen();
        writeLine(graphErrorMsg(code));
        readLine();
        return;
    }
    AffineMap& device = screenDeviceMap();
    // The unit square spans first to last pixel: at 640 columns the factor is 639. The composed
    // maps hold products of these factors, hence recomposeMaps below.
    device.fx1 = getMaxX();
    device.fy2 = getMaxY();
    if (mousePresent()) {
        mouseSetHorizontalRange(0, static_cast<int16_t>(getMaxX()));
        mouseSetVerticalRange(0, static_cast<int16_t>(getMaxY()));
    }
    recomposeMaps();
    // selectColour wraps by this count: with 3, colour 4 becomes 1.
    setColourCount(paletteDriver(state.driver) ? getPalette().size : getMaxColor());
    textMode() = false;
    // Called unconditionally, because drawing calls skip a colour they believe is current.
    selectColour(1);
}

void closeGraphics()
{
    closeGraph();
    textMode() = true;
}

bool& useVgaMediumMode() { return state.vgaMediumMode; }
int16_t& graphDriver() { return state.driver; }
int16_t& graphMode() { return state.mode; }

void resetGraphicsDevice() { state = DeviceState{}; }
