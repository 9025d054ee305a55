#include "app/reset.h"

#include "bench/model.h"
#include "bench/placement.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "ui/keysource.h"
#include "ui/screen.h"

// Each module with state adds its reset here, in the order of the start-up.
void resetProgramState()
{
    releaseAllElements();
    resetModel();
    resetTextScreen();
    resetKeyboard();
    resetKeySource();
    textMode() = true;
    clearFramebuffer();
    setGraphicsScreenShown(false);
}
