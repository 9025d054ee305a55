#include "ui/format.h"

#include <cmath>
#include <cstdio>

namespace {

// True when `value` lies exactly halfway between two numbers of `decimals` decimals. That is
// the case exactly when value * 2^(decimals+1) is an odd integer (the factor 5^decimals of
// 10^decimals is odd and cannot make a half).
bool isDecimalTie(double value, int decimals)
{
    double scaled = std::ldexp(value, decimals + 1);
    return std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) != 0.0;
}

} // namespace

std::string fixed(double value, int width, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // printf rounds an exact half to even (2.5 -> "2"); a half is rounded away from zero here,
    // as people round (2.5 -> "3", -0.125 -> "-0.13").
    if (isDecimalTie(value, decimals))
        value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
    char small[64];
    int length = std::snprintf(small, sizeof small, "%*.*f", width, decimals, value);
    if (length < 0)
        return {};
    if (static_cast<std::size_t>(length) < sizeof small)
        return small;
    // Wide numbers (1e300 and the like) are written in full.
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%*.*f", width, decimals, value);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string rightAligned(std::string_view text, int width)
{
    std::string out;
    if (static_cast<int>(text.size()) < width)
        out.assign(static_cast<std::size_t>(width) - text.size(), ' ');
    out += text;
    return out;
}

std::string integerText(long long value, int width)
{
    return rightAligned(std::to_string(value), width);
}
