/*
 * Keeps one list of reset functions, put in order at each registration, so that running them is a
 * plain walk from front to back.
 */
#include "platform/resets.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    ResetLayer layer;
    // Only the pointer is stored, so the text must outlive the list.
    const char* name;
    void (*reset)();
};

// Inside a function, so that registrations from other modules' static objects find it made.
std::vector<Entry>& entries()
{
    static std::vector<Entry> registered;
    return registered;
}

bool before(const Entry& a, const Entry& b)
{
    if (a.layer != b.layer)
        return a.layer < b.layer;
    return std::strcmp(a.name, b.name) < 0;
}

} // namespace

void registerReset(ResetLayer layer, const char* name, void (*reset)())
{
    std::vector<Entry>& list = entries();
    auto same = std::find_if(list.begin(), list.end(), [name](const Entry& e) { return std::strcmp(e.name, name) == 0; });
    // The old entry is removed before the insertion because the new one may belong to another
    // layer and so to another place.
    if (same != list.end())
        list.erase(same);
    const Entry entry{layer, name, reset};
    list.insert(std::upper_bound(list.begin(), list.end(), entry, before), entry);
}

void runRegisteredResets()
{
    for (const Entry& e : entries())
        e.reset();
}
