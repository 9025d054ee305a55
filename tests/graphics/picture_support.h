// Test support for the picture modules (curves, symbols, scene): a fresh program state with the
// start-up world window and the graphics mode open, benches built through placement, plotter
// output captured into a scratch file, and framebuffer golden images.
#pragma once

#include "app/reset.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "platform/framebuffer.h"
#include "platform/headless/headless.h"
#include "platform/render.h"
#include "plotter/commands.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/pixels.h"
#include "support/scratch.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Start-up state, the program's default world window (x -5 ... 645, y 0 ... 355 downwards)
// and an open 640x350 graphics mode.
inline void openTestPicture()
{
    useBackend(headlessBackend());
    resetProgramState();
    startHeadless({}, {});
    setWorldWindow(-5, 645, 0, 355);
    mapWorldRectangle(-5, 645, 355, -5, -5, 645, 355, -5);
    openGraphics();
    ASSERT_FALSE(textMode()) << "the graphics mode did not open";
}

// A world window of 512 x 256 units over a device map of 512 x 256 pixels: world units are
// screen pixels exactly (both factors are 1 without rounding).
inline void useWorldUnitsAsPixels()
{
    screenDeviceMap().fx1 = 512.0;
    screenDeviceMap().fy2 = 256.0;
    setWorldWindow(0, 512, 0, 256);
}

// An element on the bench, of the form [1 t; c 1] both ways; directionFactor -1 reverses the light.
inline const Element* placeElement(int16_t kind, double position, double halfAperture,
                                   double thickness = 0.0, double cForward = 0.0, double cBackward = 0.0,
                                   std::string shortName = "Elem", int16_t directionFactor = 1)
{
    Element* element = newElementRecord();
    EXPECT_NE(element, nullptr);
    if (element == nullptr)
        return nullptr;
    element->kind = kind;
    element->position = position;
    element->halfAperture = halfAperture;
    element->thickness = thickness;
    element->matrixForward = RayMatrix{1.0, thickness, cForward, 1.0};
    element->matrixBackward = RayMatrix{1.0, thickness, cBackward, 1.0};
    element->name = shortName;
    element->shortName = shortName;
    element->directionFactor = directionFactor;
    EXPECT_TRUE(linkElement(element)) << "element at " << position << " overlaps";
    return element;
}

// The whole framebuffer, one byte per pixel, row by row.
inline std::vector<uint8_t> framebufferCopy()
{
    const uint8_t* pixels = framebufferPixels();
    return std::vector<uint8_t>(pixels, pixels + framebufferWidth * framebufferHeight);
}

// Sets the margins through the scene, failing the test when it refuses them.
inline void useMargins(double left, double right)
{
    ASSERT_EQ(setMargins(left, right), MarginSpan::Usable) << left << " ... " << right;
}

// How the captured plot maps world units to plotter units.
enum class PlotUnits {
    DialectDefault,  // the dialect's own default plot area
    World,           // plotter units are world units (rounded)
    HundredthWorld,  // 100 plotter units per world unit
};

struct PlotCapture {
    std::filesystem::path directory;
    std::filesystem::path file;
};

// Plot output on, in `dialect`, into a fresh scratch file; plotterMode as given. The drawing
// colour is 1 when the capture starts.
inline PlotCapture startPlotCapture(PlotterDialect dialect, PlotUnits units, bool plotterModeOn)
{
    PlotCapture capture;
    capture.directory = makeScratchDirectory("plot");
    capture.file = capture.directory / "plot.plt";
    setenv("BRELUX_LPT1", capture.file.c_str(), 1);

    selectColour(1);  // every capture starts in colour 1
    plotterDialect() = dialect;
    AffineMap& map = plotterMap();
    switch (units) {
    case PlotUnits::DialectDefault:
        map = dialect == PlotterDialect::HpGl ? AffineMap{0, 10040, 0, 7680, 0, -7680}
                                              : AffineMap{0, 2510, 0, 1920, 0, -1920};
        break;
    case PlotUnits::World:  // the inverse of the start-up window's normalisation
        map = AffineMap{-5, 650, 0, 0, 0, 355};
        break;
    case PlotUnits::HundredthWorld:
        map = AffineMap{-500, 65000, 0, 0, 0, 35500};
        break;
    }
    EXPECT_TRUE(openPlotterChannel());
    plotOutputActive() = true;
    recomposePlotterMap();
    setPlotterMode(plotterModeOn);
    return capture;
}

// Ends the plot (end commands included) and returns everything written.
inline std::string finishPlotCapture(const PlotCapture& capture, bool withEndCommands = false)
{
    if (!withEndCommands)
        plotOutputActive() = false;
    endPlot();
    setPlotterMode(false);
    unsetenv("BRELUX_LPT1");
    std::string text = readFile(capture.file);
    removeScratchDirectory(capture.directory);
    return text;
}

// The numbers of a plotter command such as "VA0,1,2,3,4" after its name `name`; none when the
// line is no such command.
inline std::vector<long> numbersOf(const std::string& line, std::string_view name)
{
    std::vector<long> numbers;
    if (line.rfind(name, 0) != 0)
        return numbers;
    std::string rest = line.substr(name.size());
    std::replace(rest.begin(), rest.end(), ',', ' ');
    std::istringstream in(rest);
    long value = 0;
    while (in >> value)
        numbers.push_back(value);
    return numbers;
}

// Every Epson HI-80 "VA0" command of a plot: lines (4 numbers) and curves (2 per point).
inline std::vector<std::vector<long>> polylines(const std::string& plot)
{
    std::vector<std::vector<long>> result;
    for (const std::string& line : crLfLines(plot))
        if (line.rfind("VA0", 0) == 0)
            result.push_back(numbersOf(line, "VA0"));
    return result;
}

// Pixel column and row of a world point under the start-up window, rounded half to even.
inline int columnOf(double x) { return static_cast<int>(std::nearbyint((x + 5.0) * 639.0 / 650.0)); }
inline int rowOf(double y) { return static_cast<int>(std::nearbyint(y * 349.0 / 355.0)); }

// The graphics screen compared with tests/golden/graphics/NAME.png; a missing reference is
// written and the test fails, so that someone looks at it first.
inline void expectGoldenPicture(const std::string& name)
{
    RgbImage image = renderScreen();
    ASSERT_EQ(image.width, framebufferWidth);
    ASSERT_EQ(image.height, framebufferHeight);
    expectGoldenImage("graphics/" + name + ".png", image);
}
