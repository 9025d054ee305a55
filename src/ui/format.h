// Number and text formats of the text screen: fixed-point numbers right-aligned in a width
// and widened when they need more, as every table and prompt of the program writes them.
#pragma once

#include <string>
#include <string_view>

// `value` with `decimals` decimals, right-aligned in `width` characters (wider if needed).
std::string fixed(double value, int width, int decimals);
// `text` preceded by as many blanks as it is shorter than `width`.
std::string rightAligned(std::string_view text, int width);
// A whole number in decimal, right-aligned in `width`.
std::string integerText(long long value, int width = 0);
