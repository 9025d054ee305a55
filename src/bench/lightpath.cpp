#include "bench/lightpath.h"

#include "bench/placement.h"
#include "platform/resets.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

LightPath theCopy;
bool copyMade = false;
uint64_t copiedRevision = 0;

// The bits, not the values: -0 against 0 and a NaN count as changes of the data.
// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are what is compared
bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

bool sameMatrix(const RayMatrix& m, const RayMatrix& n)
{
    return sameBits(m.a, n.a) && sameBits(m.b, n.b) && sameBits(m.c, n.c) && sameBits(m.d, n.d);
}

// [1 0; c 1] exactly, +0 in the corner: rebuilt from c alone it is the same matrix.
bool lensForm(const RayMatrix& m) { return sameBits(m.a, 1.0) && sameBits(m.b, 0.0) && sameBits(m.d, 1.0); }

const ResetRegistration registration{ResetLayer::Bench, "lightpath", resetLightPath};

} // namespace

void buildLightPath(const Bench& bench, LightPath& path)
{
    // Cleared, not freed: a bench copied again after a move needs the same room.
    path.elements.clear();
    path.flags.clear();
    path.position.clear();
    path.thickness.clear();
    path.halfAperture.clear();
    path.forwardC.clear();
    path.backwardC.clear();
    path.fullIndex.clear();
    path.full.clear();
    path.reversing.clear();
    for (const Element* e = bench.head; e; e = e->next) {
        uint8_t flags = 0;
        if (e->directionFactor < 0) {
            flags |= LightPath::Reverses;
            path.reversing.push_back(path.flags.size());
        }
        if (!sameBits(e->thickness, 0.0))
            flags |= LightPath::Thick;
        const bool forwardFull = !lensForm(e->matrixForward);
        const bool backwardFull = !lensForm(e->matrixBackward);
        if (forwardFull)
            flags |= LightPath::ForwardFull;
        if (backwardFull)
            flags |= LightPath::BackwardFull;
        if (sameMatrix(e->matrixForward, e->matrixBackward))
            flags |= LightPath::BackwardAsForward;
        path.fullIndex.push_back(static_cast<uint32_t>(path.full.size() / 2));
        if (forwardFull || backwardFull) {
            path.full.push_back(e->matrixForward);
            path.full.push_back(e->matrixBackward);
        }
        path.elements.push_back(e);
        path.flags.push_back(flags);
        path.position.push_back(e->position);
        path.thickness.push_back(e->thickness);
        path.halfAperture.push_back(e->halfAperture);
        path.forwardC.push_back(e->matrixForward.c);
        path.backwardC.push_back(e->matrixBackward.c);
    }
}

const LightPath& currentLightPath()
{
    if (copyMade && copiedRevision != benchRevision()) {
        // A live move keeps the order: the copy follows it by one position.
        if (const Element* moved = movedInPlaceSince(copiedRevision)) {
            const std::size_t index = numberOfElement(moved) - 1;
            if (index < theCopy.elements.size() && theCopy.elements[index] == moved) {
                theCopy.position[index] = moved->position;
                copiedRevision = benchRevision();
            }
        }
    }
    if (!copyMade || copiedRevision != benchRevision()) {
        try {
            buildLightPath(bench(), theCopy);
            copyMade = true;
            copiedRevision = benchRevision();
        } catch (const std::bad_alloc&) {
            // No room for the copy: an empty path (no element met) until there is.
            theCopy = LightPath{};
            copyMade = false;
        }
    }
    return theCopy;
}

bool lightPathAvailable()
{
    currentLightPath();
    return copyMade;
}

void resetLightPath()
{
    theCopy = LightPath{};
    copyMade = false;
    copiedRevision = 0;
}

std::size_t firstInPath(const LightPath& path, double sourcePosition, int direction)
{
    const std::size_t count = path.position.size();
    if (count == 0)
        return noElement;
    if (direction < 0) {
        // The mirror image of the rule for light running right, in list order: the last element
        // whose right end is at or left of the source (with thicknesses of 0 and more, right
        // ends grow along the list, and this is the nearest).
        for (std::size_t i = count; i-- > 0;)
            if (path.position[i] + path.thickness[i] <= sourcePosition)
                return i;
        return noElement;
    }
    std::size_t i = 0;
    while (i + 1 < count && path.position[i] < sourcePosition)
        ++i;
    // Light running right: when even the last element lies left of the source, none is met.
    return path.position[i] < sourcePosition ? noElement : i;
}

bool pathEndless(const LightPath& path, std::size_t first, int direction)
{
    const std::vector<std::size_t>& r = path.reversing;
    if (first >= path.flags.size())
        return false;
    if (direction < 0) {
        // The light turns at the last reversing element at or left of `first` and then runs
        // right: it turns again at any reversing element beyond `first`.
        auto beyond = std::upper_bound(r.begin(), r.end(), first);
        return beyond != r.begin() && beyond != r.end();
    }
    auto turn = std::lower_bound(r.begin(), r.end(), first);
    return turn != r.end() && turn != r.begin();
}

const Element* firstElementInPath()
{
    const SceneSettings& s = scene();
    const LightPath& path = currentLightPath();
    const std::size_t first = firstInPath(path, s.lightSourcePosition, s.lightDirection);
    return first == noElement ? nullptr : path.elements[first];
}
