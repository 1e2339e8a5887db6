#pragma once

// The formatting step shared by every Print of the file layer: one call
// formats at most 16383 characters, the limit the callers keep to.

#include <cstdarg>

constexpr int kZevPrintTextSize = 16384;

// The length of the text formatted into text, or -1 when the format fails
// or the text does not fit; a text that does not fit is never written cut.
int ZevFormatPrintText(char (&text)[kZevPrintTextSize], const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
