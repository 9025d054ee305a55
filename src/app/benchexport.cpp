/*
 * Saves the bench as pictures and JSON from the main menu. It draws on the graphics screen, writes
 * the picture files while that is open, closes it, writes the JSON, then puts the menu back with a
 * notice.
 */
#include "app/benchexport.h"

#include "app/report.h"
#include "files/exportnames.h"
#include "graphics/device.h"
#include "graphics/picture.h"
#include "graphics/raytrace.h"
#include "graphics/scene.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/iostatus.h"
#include "platform/textscreen.h"
#include "ui/screen.h"

#include <ctime>
#include <span>

void drawBenchPicture()
{
    drawScene();
    traceRays(RayDrawing::RaysOnly, 7);
}

void exportBench()
{
    // Taken before drawing, because the graphics screen replaces the menu.
    const TextScreenCopy menu = copyTextScreen();
    const std::string base = exportBaseName(std::time(nullptr));
    drawBenchPicture();
    std::string error;
    // Without graphics nothing is written, the JSON included; if just the JSON fails, the picture
    // files stay.
    bool written = !textMode() && writePictureFiles(base, error);
    if (textMode())
        error = "Keine Grafik: Bild nicht geschrieben";
    closeGraphics();
    if (written) {
        const std::string json = reportJson().dump(2) + "\n";
        written = writeFileSafely(hostPath(base + ".json"),
                                  std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
        if (!written)
            error = base + ".json nicht geschrieben";
        takeIoStatus();
    }
    restoreTextScreen(menu);
    messageWindow();
    setTextColour(Colour::LightCyan);
    if (written) {
        writeLine("Gespeichert: " + base);
        writeText(".svg, .png, -hell.svg, .json");
    } else {
        writeText(error.substr(0, 58 * 3));
    }
    setTextColour(Colour::Yellow);
    pauseMilliseconds(noticePauseMs * 2);
    messageWindow();
}
