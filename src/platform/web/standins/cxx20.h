// Included ahead of every source of the browser build: the pieces of the C++20 library that
// Emscripten 3.1.6's libc++ lacks, built on the compiler's own support for them.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <version>

#if defined(__cplusplus) && !defined(__cpp_lib_bit_cast)
#include <type_traits>
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif

#if defined(__cplusplus) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
// The shortest text that reads back as the same double (what to_chars without a format gives,
// though where an integer is as short in either form the form may differ).
inline to_chars_result to_chars(char* first, char* last, double value)
{
    char text[40];
    for (int precision = 1; precision <= 17; ++precision) {
        snprintf(text, sizeof text, "%.*g", precision, value);
        if (strtod(text, nullptr) == value || precision == 17)
            break;
    }
    char whole[40];
    if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e17 && value < 1e17 &&
        !(value == 0 && __builtin_signbit(value))) {  // -0 keeps its sign
        snprintf(whole, sizeof whole, "%lld", static_cast<long long>(value));
        if (strlen(whole) < strlen(text))
            strcpy(text, whole);
    }
    const size_t length = strlen(text);
    if (length > static_cast<size_t>(last - first))
        return {last, errc::value_too_large};
    memcpy(first, text, length);
    return {first + length, errc{}};
}
} // namespace std
#endif
