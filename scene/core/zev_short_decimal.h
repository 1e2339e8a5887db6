#pragma once

// Short decimal numbers, the form writers mostly produce: an optional sign,
// digits with an optional fraction, at most 15 significant digits in all.
// Their digits then fit a double exactly, so each reader can turn them into
// the value its own rules give without a general conversion.

#include <cstdint>

struct ZevShortDecimal {
    uint64_t digits = 0;    // every digit as one integer, below 10^15
    int fractionDigits = 0; // digits after the point
    bool negative = false;
};

// Reads [+-]digits[.digits] (either side of the point may be empty, not
// both) from p: the byte after it, or null when there is no digit or more
// than 15 of them. What follows is the caller's to judge.
inline const char* ZevScanShortDecimal(const char* p, ZevShortDecimal& number)
{
    number.negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t digits = 0;
    int count = 0;
    unsigned digit;
    while ((digit = static_cast<unsigned char>(*p) - unsigned('0')) <= 9) {
        digits = digits * 10 + digit;
        ++count;
        ++p;
    }
    int fraction = 0;
    if (*p == '.') {
        ++p;
        while ((digit = static_cast<unsigned char>(*p) - unsigned('0')) <= 9) {
            digits = digits * 10 + digit;
            ++fraction;
            ++p;
        }
    }
    count += fraction;
    if (count == 0 || count > 15)
        return nullptr;
    number.digits = digits;
    number.fractionDigits = fraction;
    return p;
}

// The number correctly rounded (the C library's conversion gives the same):
// the digits divided by an exact power of ten round only once.
inline double ZevShortDecimalValue(const ZevShortDecimal& number)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = static_cast<double>(number.digits) / kPowersOfTen[number.fractionDigits];
    return number.negative ? -magnitude : magnitude;
}
