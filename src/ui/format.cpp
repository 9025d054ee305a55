#include "ui/format.h"

#include "platform/cp437.h"

#include <algorithm>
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

// The exponent form of a finite value with the most mantissa decimals (up to `decimals`) that
// keep it within maxWidth; with none, the shortest form.
std::string exponentText(double value, int decimals, int maxWidth)
{
    char text[64];
    // More than 16 decimals would show digits a double does not hold.
    for (int d = std::min(decimals, 16);; --d) {
        int length = std::snprintf(text, sizeof text, "%.*e", d, value);
        if (d == 0 || (length > 0 && length <= maxWidth))
            return text;
    }
}

std::string notANumberText(double value)
{
    if (std::isnan(value))
        return "undefiniert";
    return cp437(value < 0 ? "-Überlauf" : "Überlauf");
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

std::string numberText(double value, int width, int decimals, int maxWidth)
{
    width = std::clamp(width, 0, std::max(maxWidth, 0));
    std::string text;
    if (!std::isfinite(value))
        text = rightAligned(notANumberText(value), width);
    else {
        text = fixed(value, width, decimals);
        if (static_cast<int>(text.size()) > maxWidth)
            text = rightAligned(exponentText(value, std::max(decimals, 3), maxWidth), width);
    }
    return text;
}

std::string columnText(double value, int width, int decimals, int maxWidth)
{
    std::string text = numberText(value, width, decimals, maxWidth - 1);
    if (text.empty() || text.front() != ' ')
        text.insert(text.begin(), ' ');
    return text;
}
