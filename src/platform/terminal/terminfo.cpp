#include "platform/terminal/terminfo.h"

// Last: ncurses defines many lower-case macros.
#include <term.h>

namespace {

bool loaded = false;

bool present(const char* value)
{
    // terminfo answers (char*)-1 for a name that is no string capability.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): that pointer is the documented answer
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

} // namespace

bool loadTerminalDescription(const char* type, int fd)
{
    int error = 0;
    loaded = setupterm(type, fd, &error) == 0;  // OK
    return loaded;
}

std::string terminalString(const char* capability)
{
    if (!loaded)
        return {};
    const char* value = tigetstr(capability);
    return present(value) ? std::string(value) : std::string();
}

int terminalNumber(const char* capability)
{
    if (!loaded)
        return -1;
    int value = tigetnum(capability);
    return value >= 0 ? value : -1;
}

bool terminalFlag(const char* capability) { return loaded && tigetflag(capability) > 0; }

std::string terminalCursorAddress(int row, int column)
{
    std::string motion = terminalString("cup");
    if (motion.empty())
        return {};
    const char* result = tiparm(motion.c_str(), row, column);
    return result ? std::string(result) : std::string();
}
