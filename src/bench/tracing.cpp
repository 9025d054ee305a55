#include "bench/tracing.h"

#include <cmath>
#include <cstring>

namespace {

// True when m is [1 0; c 1] to the bit (+0 in the corner): its products by 1 can be left out.
bool lensForm(const RayMatrix& m) { return m.a == 1.0 && m.d == 1.0 && m.b == 0.0 && !std::signbit(m.b); }

// |x| <= half is x <= half and -x <= half, false for NaN as fabs(x) <= half; a vector is finite
// where (x - x) + (y - y) is 0. Each lane gets the operations of applyMatrix in its order, with
// the products by 1 left out (1 * x is x to the bit) and those by 0 kept (0 * x is -0 for a
// negative x and NaN for an infinite one).
template <bool Lens>
bool stepOnPairs(const LaneStep& s)
{
    using namespace bundleLanes;
    const Doubles half = splat(s.halfAperture), minusHalf = splat(-s.halfAperture), zero = splat(0.0);
    const double d = s.distance;
    const RayMatrix m = s.m;
    Flags all = splatFlags(-1), same = splatFlags(-1);
    for (int k = 0; k < s.count; k += width) {
        const Doubles h = load(s.h + k), a = load(s.a + k);
        const Doubles fh = h + d * a;
        const Doubles fa = 0.0 * h + a;
        const Doubles eh = Lens ? fh + m.b * fa : m.a * fh + m.b * fa;
        const Doubles ea = Lens ? m.c * fh + fa : m.c * fh + m.d * fa;
        store(s.h1 + k, fh);
        store(s.a1 + k, fa);
        store(s.h2 + k, eh);
        store(s.a2 + k, ea);
        Flags ok = ((fh - fh) + (fa - fa) == zero) & (fh <= half) & (fh >= minusHalf) &
                   ((eh - eh) + (ea - ea) == zero) & (eh <= half) & (eh >= minusHalf);
        Flags ehBits, fhBits;
        std::memcpy(&ehBits, &eh, sizeof eh);
        std::memcpy(&fhBits, &fh, sizeof fh);
        Flags kept = ehBits == fhBits;
        if (k + width > s.count) {
            ok |= pastLast(s.count - k);
            kept |= pastLast(s.count - k);
        }
        all &= ok;
        same &= kept;
    }
    if (s.sameHeights)
        *s.sameHeights = (same[0] & same[1]) == -1;
    return (all[0] & all[1]) == -1;
}

bool stepOnPairs(const LaneStep& s) { return lensForm(s.m) ? stepOnPairs<true>(s) : stepOnPairs<false>(s); }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
// The same four lanes at a time, for processors with AVX2 (the code of these functions only; no
// fused multiply-add, so that the roundings stay those of applyMatrix).
template <bool Lens>
[[gnu::target("avx2")]] bool stepOnQuads(const LaneStep& s)
{
    typedef double Quad __attribute__((vector_size(4 * sizeof(double))));
    typedef int64_t QuadFlags __attribute__((vector_size(4 * sizeof(int64_t))));
    const double hv = s.halfAperture;
    const Quad half = {hv, hv, hv, hv}, minusHalf = {-hv, -hv, -hv, -hv}, zero = {0.0, 0.0, 0.0, 0.0};
    const double d = s.distance;
    const RayMatrix m = s.m;
    QuadFlags all = {-1, -1, -1, -1}, same = {-1, -1, -1, -1};
    for (int k = 0; k < s.count; k += 4) {
        Quad h, a;
        std::memcpy(&h, s.h + k, sizeof h);
        std::memcpy(&a, s.a + k, sizeof a);
        const Quad fh = h + d * a;
        const Quad fa = 0.0 * h + a;
        const Quad eh = Lens ? fh + m.b * fa : m.a * fh + m.b * fa;
        const Quad ea = Lens ? m.c * fh + fa : m.c * fh + m.d * fa;
        std::memcpy(s.h1 + k, &fh, sizeof fh);
        std::memcpy(s.a1 + k, &fa, sizeof fa);
        std::memcpy(s.h2 + k, &eh, sizeof eh);
        std::memcpy(s.a2 + k, &ea, sizeof ea);
        QuadFlags ok = ((fh - fh) + (fa - fa) == zero) & (fh <= half) & (fh >= minusHalf) &
                       ((eh - eh) + (ea - ea) == zero) & (eh <= half) & (eh >= minusHalf);
        QuadFlags ehBits, fhBits;
        std::memcpy(&ehBits, &eh, sizeof eh);
        std::memcpy(&fhBits, &fh, sizeof fh);
        QuadFlags kept = ehBits == fhBits;
        const int used = s.count - k;
        if (used < 4) {
            const QuadFlags past = {0, used <= 1 ? -1 : 0, used <= 2 ? -1 : 0, -1};
            ok |= past;
            kept |= past;
        }
        all &= ok;
        same &= kept;
    }
    if (s.sameHeights)
        *s.sameHeights = (same[0] & same[1] & same[2] & same[3]) == -1;
    return (all[0] & all[1] & all[2] & all[3]) == -1;
}

[[gnu::target("avx2")]] bool stepOnQuads(const LaneStep& s)
{
    return lensForm(s.m) ? stepOnQuads<true>(s) : stepOnQuads<false>(s);
}
#endif

using Step = bool (*)(const LaneStep&);

Step chooseStep()
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return stepOnQuads;
#endif
    return stepOnPairs;
}

bool pairsOnly = false;

}  // namespace

bool stepRayLanes(const LaneStep& s)
{
    static const Step step = chooseStep();
    return pairsOnly ? stepOnPairs(s) : step(s);
}

void useRayLanePairs(bool pairs) { pairsOnly = pairs; }

bool rayLanePairsOnly() { return pairsOnly; }
