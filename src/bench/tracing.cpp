#include "bench/tracing.h"

#include <cmath>
#include <cstring>

namespace {

// The lanes as vectors of the compiler's: two (a vector register of every x86-64 processor) or
// four (AVX2) doubles; operations on them act on each lane as on a double.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef int64_t PairFlags __attribute__((vector_size(2 * sizeof(int64_t))));
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));
typedef int64_t QuadFlags __attribute__((vector_size(4 * sizeof(int64_t))));
static_assert(maxVectors % 4 == 0, "the lanes are filled by whole vectors");

// |x| <= half is taken on x without its sign bit, false for NaN as fabs(x) <= half; a vector is
// finite where (x - x) + (y - y) is 0. Each lane gets the operations of applyMatrix in its order, with
// the products by 1 left out (1 * x is x to the bit) and those by 0 kept (0 * x is -0 for a
// negative x and NaN for an infinite one). Inlined into each caller, so that the vectors stay
// within one function compiled for the processor they need (none is passed or returned).
template <typename Doubles, typename Flags, bool Lens>
[[gnu::always_inline]] inline bool stepOnLanes(const LaneStep& s)
{
    constexpr int width = sizeof(Doubles) / sizeof(double);
    static_assert(sizeof(Flags) == sizeof(Doubles), "a flag per lane");
    const Doubles zero = {};
    Doubles half;
    Flags magnitudeBits;
    for (int i = 0; i < width; ++i) {
        half[i] = s.halfAperture;
        magnitudeBits[i] = INT64_MAX;
    }

    const double d = s.distance;
    const RayMatrix m = s.m;
    const double* __restrict const hs = s.h;
    const double* __restrict const as = s.a;
    double* __restrict const h1s = s.h1;
    double* __restrict const a1s = s.a1;
    double* __restrict const h2s = s.h2;
    double* __restrict const a2s = s.a2;
    const int count = s.count;
    Flags lane;
    for (int i = 0; i < width; ++i)
        lane[i] = i;
    Flags all = Flags{} - 1, same = Flags{} - 1;
    for (int k = 0; k < count; k += width) {
        Doubles h, a;
        std::memcpy(&h, hs + k, sizeof h);
        std::memcpy(&a, as + k, sizeof a);
        const Doubles fh = h + d * a;
        const Doubles fa = 0.0 * h + a;
        const Doubles eh = Lens ? fh + m.b * fa : m.a * fh + m.b * fa;
        const Doubles ea = Lens ? m.c * fh + fa : m.c * fh + m.d * fa;
        std::memcpy(h1s + k, &fh, sizeof fh);
        std::memcpy(a1s + k, &fa, sizeof fa);
        std::memcpy(h2s + k, &eh, sizeof eh);
        std::memcpy(a2s + k, &ea, sizeof ea);
        Flags ehBits, fhBits;
        std::memcpy(&ehBits, &eh, sizeof eh);
        std::memcpy(&fhBits, &fh, sizeof fh);
        Doubles fhMagnitude, ehMagnitude;
        const Flags fhMagnitudeBits = fhBits & magnitudeBits, ehMagnitudeBits = ehBits & magnitudeBits;
        std::memcpy(&fhMagnitude, &fhMagnitudeBits, sizeof fhMagnitude);
        std::memcpy(&ehMagnitude, &ehMagnitudeBits, sizeof ehMagnitude);
        Flags ok;
        if (Lens) {
            // eh is fh + +0 * fa: where fh and fa are finite, fh itself or (where fh is a zero) a
            // zero, so finite and as far from the axis as fh; only ea is left to test.
            ok = ((fh - fh) + (fa - fa) + (ea - ea) == zero) & (fhMagnitude <= half);
        } else {
            ok = ((fh - fh) + (fa - fa) == zero) & (fhMagnitude <= half) & ((eh - eh) + (ea - ea) == zero) &
                 (ehMagnitude <= half);
        }
        Flags kept = ehBits == fhBits;
        const int used = count - k;
        if (used < width) {
            // The lanes without a ray (from `used` on): their tests do not count.
            const Flags past = lane >= (Flags{} + used);
            ok |= past;
            kept |= past;
        }
        all &= ok;
        same &= kept;
    }
    int64_t allLanes = -1, sameLanes = -1;
    for (int i = 0; i < width; ++i) {
        allLanes &= all[i];
        sameLanes &= same[i];
    }
    if (s.sameHeights)
        *s.sameHeights = sameLanes == -1;
    return allLanes == -1;
}

// True when m is [1 0; c 1] to the bit (+0 in the corner): its products by 1 can be left out.
bool lensForm(const RayMatrix& m) { return m.a == 1.0 && m.d == 1.0 && m.b == 0.0 && !std::signbit(m.b); }

bool stepOnPairs(const LaneStep& s)
{
    return lensForm(s.m) ? stepOnLanes<Pair, PairFlags, true>(s) : stepOnLanes<Pair, PairFlags, false>(s);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
// Four lanes at a time, for processors with AVX2 (the code of this function only; no fused
// multiply-add, so that the roundings stay those of applyMatrix).
[[gnu::target("avx2")]] bool stepOnQuads(const LaneStep& s)
{
    return lensForm(s.m) ? stepOnLanes<Quad, QuadFlags, true>(s) : stepOnLanes<Quad, QuadFlags, false>(s);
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
