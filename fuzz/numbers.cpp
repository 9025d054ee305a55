// Feeds arbitrary text to the number conversions of the real and integer entries, compared
// with a separate reading of their grammar, and the same bytes typed into readReal and
// readInteger (with Backspace, extended keys and control bytes as the line input takes them).
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "ui/keysource.h"
#include "ui/screen.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool allDigits(std::string_view text, bool hex)
{
    if (text.empty())
        return false;
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        bool hexDigit = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && hexDigit))
            return false;
    }
    return true;
}

std::string_view withoutLeadingBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string_view withoutSign(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return text;
}

// Blanks, a sign, digits with at most one point (one digit at least), an exponent after E or e.
std::optional<double> expectedReal(std::string_view text)
{
    std::string_view number = withoutLeadingBlanks(text);
    std::string_view body = withoutSign(number);
    std::size_t e = body.find_first_of("eE");
    std::string_view mantissa = body.substr(0, e);
    if (e != std::string_view::npos && !allDigits(withoutSign(body.substr(e + 1)), false))
        return std::nullopt;
    std::size_t point = mantissa.find('.');
    std::string whole(mantissa.substr(0, point));
    std::string fraction = point == std::string_view::npos ? "" : std::string(mantissa.substr(point + 1));
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    if ((!whole.empty() && !allDigits(whole, false)) || (!fraction.empty() && !allDigits(fraction, false)))
        return std::nullopt;
    std::string copy(number);
    double value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Blanks, a sign, then decimal digits or "$" and hexadecimal digits, within -32768 ... 32767.
std::optional<int16_t> expectedInteger(std::string_view text)
{
    std::string_view number = withoutLeadingBlanks(text);
    bool negative = !number.empty() && number.front() == '-';
    std::string_view digits = withoutSign(number);
    bool hex = !digits.empty() && digits.front() == '$';
    if (hex)
        digits.remove_prefix(1);
    if (!allDigits(digits, hex))
        return std::nullopt;
    long long magnitude = 0;
    for (char c : digits) {
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > 100000)
            return std::nullopt;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<int16_t>(value);
}

bool sameReal(std::optional<double> a, std::optional<double> b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

// The lines that the line input makes of the typed bytes, up to the first one the entry takes
// (empty, or a valid number); nothing when the typing runs out first.
template <class Convert>
std::optional<std::string> acceptedLine(const std::vector<uint8_t>& typed, Convert convert)
{
    std::string line;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        uint8_t key = typed[i];
        if (key == 0) {  // an extended key: its scan code follows and is dropped
            ++i;
            continue;
        }
        if (key == 13) {
            if (line.empty() || convert(line))
                return line;
            line.clear();
            continue;
        }
        if (key == 8) {
            if (!line.empty())
                line.pop_back();
            continue;
        }
        if (key < 32 || line.size() >= 255)
            continue;
        line.push_back(static_cast<char>(key));
    }
    return std::nullopt;
}

void startTyping(const std::vector<uint8_t>& typed)
{
    std::vector<ScriptEvent> script;
    for (uint8_t key : typed) {
        ScriptEvent e;
        e.type = ScriptEvent::Key;
        e.code = key;
        script.push_back(e);
    }
    // Only the modules that the input reaches start afresh (a full reset would cost most of the time).
    resetTextScreen();
    resetKeyboard();
    resetKeySource();
    useBackend(headlessBackend());
    startHeadless(HeadlessOptions{}, script);
    initKeySource();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check(sameReal(convertReal(text), expectedReal(text)));
    check(convertInteger(text) == expectedInteger(text));

    // Typed into the entries, with one Enter after the bytes.
    std::vector<uint8_t> typed(data, data + size);
    typed.push_back(13);

    std::optional<std::string> realLine = acceptedLine(typed, [](const std::string& l) { return convertReal(l).has_value(); });
    startTyping(typed);
    double real = 7.25;
    try {
        readReal("Wert= ", real);
        check(realLine.has_value());
        check(realLine->empty() ? real == 7.25 : sameReal(real, convertReal(*realLine)));
    } catch (const ProgramExit& exit) {
        check(exit.exitCode == 3 && !realLine);
        check(real == 7.25);
    }

    std::optional<std::string> integerLine =
        acceptedLine(typed, [](const std::string& l) { return convertInteger(l).has_value(); });
    startTyping(typed);
    int16_t integer = -3;
    try {
        readInteger("Nummer= ", integer);
        check(integerLine.has_value());
        check(integerLine->empty() ? integer == -3 : integer == *convertInteger(*integerLine));
    } catch (const ProgramExit& exit) {
        check(exit.exitCode == 3 && !integerLine);
        check(integer == -3);
    }
    return 0;
}
