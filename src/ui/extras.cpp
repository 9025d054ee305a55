/*
 * Holds one on/off flag per extra, indexed by the enum's value, and keeps the system pointer's
 * visibility in step with MousePoints.
 */
#include "ui/extras.h"

#include "platform/mousedriver.h"
#include "platform/resets.h"

namespace {

std::array<bool, extraCount> theExtras{};

const ResetRegistration registration{ResetLayer::Ui, "extras", resetExtras};

} // namespace

bool extraOn(Extra extra) { return theExtras[static_cast<std::size_t>(extra)]; }

void setExtra(Extra extra, bool on)
{
    theExtras[static_cast<std::size_t>(extra)] = on;
    if (extra == Extra::MousePoints)
        setSystemPointerShown(on);  // pointing needs the desktop's pointer over the window
}

void resetExtras()
{
    theExtras = {};
    // Clearing the array bypasses setExtra, so the pointer has to be hidden here too.
    setSystemPointerShown(false);
}
