#include "platform/keyboard.h"

#include "platform/backend.h"

#include <deque>

namespace {

std::deque<uint8_t> queue;

} // namespace

bool keyPressed()
{
    if (queue.empty())
        pollInput();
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

void resetKeyboard() { queue.clear(); }
