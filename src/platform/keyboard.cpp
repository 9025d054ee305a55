#include "platform/keyboard.h"

#include "platform/backend.h"

#include <chrono>
#include <deque>

namespace {

std::deque<uint8_t> queue;
std::chrono::steady_clock::time_point lastPoll;

// Long computations test for a key before every element; asking the backend (a window
// system or terminal round trip) that often would cost more than the computation.
constexpr auto pollInterval = std::chrono::milliseconds(1);

} // namespace

bool keyPressed()
{
    if (queue.empty()) {
        auto now = std::chrono::steady_clock::now();
        if (now - lastPoll >= pollInterval) {
            lastPoll = now;
            pollInput();
        }
    }
    return !queue.empty();
}

uint8_t readKey()
{
    while (queue.empty())
        waitForInput();
    uint8_t key = queue.front();
    queue.pop_front();
    return key;
}

void pushKey(uint8_t character) { queue.push_back(character); }

void pushExtendedKey(uint8_t scanCode)
{
    queue.push_back(0);
    queue.push_back(scanCode);
}

void resetKeyboard()
{
    queue.clear();
    lastPoll = {};
}
