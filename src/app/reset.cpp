#include "app/reset.h"

#include "app/addelement.h"
#include "app/filecommands.h"
#include "app/matrices.h"
#include "app/program.h"
#include "bench/lightpath.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "graphics/curves.h"
#include "graphics/device.h"
#include "graphics/drawing.h"
#include "graphics/paraxialmarks.h"
#include "graphics/symbols.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/textscreen.h"
#include "plotter/commands.h"
#include "ui/keysource.h"
#include "ui/screen.h"

// Each module with state adds its reset here, in the order of the start-up.
void resetProgramState()
{
    releaseAllElements();
    resetModel();
    resetLightPath();
    resetAddElement();
    resetTextScreen();
    resetKeyboard();
    resetKeySource();
    textMode() = true;
    clearFramebuffer();
    setGraphicsScreenShown(false);
    resetFileCommands();
    resetMatrices();
    resetGraphLibrary();
    resetGraphicsDevice();
    resetPrinter();
    resetPlotter();
    resetDrawingLayer();
    resetCurves();
    resetParaxialMarks();
    setOffScreenSymbolSkipping(true);
    resetMainMenu();
}
