#include "ui/format.h"

#include <cstdio>

std::string fixed(double value, int width, int decimals)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    return buffer;
}

std::string rightAligned(std::string_view text, int width)
{
    std::string out;
    if (static_cast<int>(text.size()) < width)
        out.assign(width - text.size(), ' ');
    out += text;
    return out;
}

std::string integerText(long long value, int width)
{
    return rightAligned(std::to_string(value), width);
}
