/*
 * Formats printf-style text into a fixed buffer and turns a failed or overlong result into -1.
 */
#include "scene/io/zevfile/zev_print_text.h"

#include <cstdio>

int ZevFormatPrintText(char (&text)[kZevPrintTextSize], const char* format, va_list arguments)
{
    if (!format)
        return -1;
    const int length = std::vsnprintf(text, sizeof(text), format, arguments);
    return length >= 0 && length < kZevPrintTextSize ? length : -1;
}
