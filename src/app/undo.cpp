#include "app/undo.h"

#include "app/extraspage.h"
#include "app/program.h"
#include "app/settings.h"
#include "bench/history.h"
#include "platform/cp437.h"
#include "ui/screen.h"

#include <optional>
#include <string>

namespace {

// A step that changed the Gaussian beam's settings changes them in the configuration file too.
std::optional<std::string> withBeamSaved(std::optional<std::string> (*step)())
{
    const GaussBeamSettings before = gaussBeamSettings();
    std::optional<std::string> what = step();
    if (!sameGaussBeamSettings(before, gaussBeamSettings()))
        saveExtras();
    return what;
}

// The menu rows and the side list as the bench and the scene now stand, and the notice.
void showRestored(const std::optional<std::string>& what, const char* done, const char* nothing)
{
    writeMenuValue(MenuValue::LightSource);
    writeMenuValue(MenuValue::YScale);
    writeMenuValue(MenuValue::LeftMargin);
    writeMenuValue(MenuValue::RightMargin);
    showLightDirection();
    showElementList();
    setMenuNotice(what ? cp437(done) + *what : cp437(nothing), Colour::LightCyan);
}

} // namespace

void undoLastChange()
{
    const std::optional<std::string> what = withBeamSaved(undoStep);
    showRestored(what, "Rückgängig: ", "Nichts rückgängig zu machen");
}

void redoLastChange()
{
    const std::optional<std::string> what = withBeamSaved(redoStep);
    showRestored(what, "Wiederholen: ", "Nichts zu wiederholen");
}
