// Number and text formats of the screens. Every number shown goes through numberText: the
// fixed-point form right-aligned in a width, the exponent form where that would not fit the
// field's bound, a word for values that are no number, so no value runs past its field.
#pragma once

#include <string>
#include <string_view>

// `value` with `decimals` decimals, right-aligned in `width` characters (wider if needed): the
// fixed form of numberText, unbounded; screens use numberText.
std::string fixed(double value, int width, int decimals);
// The rule for every number shown: fixed(value, width, decimals) when that takes at most
// maxWidth characters; else the exponent form (as many mantissa decimals as fit, at most
// max(decimals, 3)) right-aligned in width; "undefiniert" for NaN, "Überlauf" / "-Überlauf"
// for infinities (CP437, right-aligned in width). Never longer than maxWidth where that holds
// the shortest exponent form (7 characters, "-1e+308") and, for values that may not be
// finite, the notices (11).
std::string numberText(double value, int width, int decimals, int maxWidth);
// numberText with at least one blank before the number, for columns of numbers that stand
// side by side: a number of width characters or more gets one blank in front, so the field
// takes up to maxWidth characters and its number up to maxWidth - 1.
std::string columnText(double value, int width, int decimals, int maxWidth);
// `text` preceded by as many blanks as it is shorter than `width`.
std::string rightAligned(std::string_view text, int width);
// A whole number in decimal, right-aligned in `width`.
std::string integerText(long long value, int width = 0);
