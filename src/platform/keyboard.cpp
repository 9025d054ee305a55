#include "platform/keyboard.h"

#include "platform/backend.h"
#include "platform/resets.h"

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

struct NamedKey {
    std::string_view name;
    Key key;
};

constexpr NamedKey namedKeys[] = {
    {"Enter", Key::Enter},       {"Esc", Key::Esc},         {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},           {"F1", Key::F1},           {"F2", Key::F2},
    {"F3", Key::F3},             {"F4", Key::F4},           {"F5", Key::F5},
    {"F6", Key::F6},             {"F7", Key::F7},           {"F8", Key::F8},
    {"F9", Key::F9},             {"F10", Key::F10},         {"F11", Key::F11},
    {"F12", Key::F12},           {"Up", Key::Up},           {"Down", Key::Down},
    {"Left", Key::Left},         {"Right", Key::Right},     {"Home", Key::Home},
    {"End", Key::End},           {"PgUp", Key::PgUp},       {"PgDn", Key::PgDn},
    {"Ins", Key::Ins},           {"Del", Key::Del},         {"C-Left", Key::CtrlLeft},
    {"C-Right", Key::CtrlRight}, {"C-Home", Key::CtrlHome}, {"C-End", Key::CtrlEnd},
    {"C-PgUp", Key::CtrlPgUp},   {"C-PgDn", Key::CtrlPgDn},
};

const ResetRegistration registration{ResetLayer::Platform, "keyboard", resetKeyboard};

} // namespace

std::optional<Key> keyNamed(std::string_view name)
{
    for (const NamedKey& k : namedKeys)
        if (k.name == name)
            return k.key;
    return std::nullopt;
}

std::string_view keyName(Key key)
{
    for (const NamedKey& k : namedKeys)
        if (k.key == key)
            return k.name;
    return {};
}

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

void pushKey(Key controlKey) { queue.push_back(keyByte(controlKey)); }

void pushExtendedKey(Key key)
{
    queue.push_back(0);
    queue.push_back(keyByte(key));
}

void resetKeyboard()
{
    queue.clear();
    lastPoll = INT64_MIN / 2;
}
