#include "platform/keyboard.h"

#include "platform/backend.h"

#include <cstdint>
#include <deque>
#include <time.h>

namespace {

std::deque<uint8_t> queue;
int64_t lastPoll = INT64_MIN / 2;  // nanoseconds on the coarse clock

// Long computations test for a key before every element; asking the backend (a window
// system or terminal round trip) that often would cost more than the computation.
constexpr int64_t pollInterval = 1'000'000;

// The coarse monotonic clock (a few ms of resolution) costs a few nanoseconds to read, the
// fine one several times that: a key test before each of a million elements is felt.
int64_t coarseNow()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

bool keyPressed()
{
    if (queue.empty()) {
        const int64_t now = coarseNow();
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
    lastPoll = INT64_MIN / 2;
}
