/*
 * Keeps a result code and its message together, taking the message from a fixed table or from
 * printf-style formatting under a fixed locale.
 */
#include "scene/core/zev_status.h"
#include "scene/core/zev_classic_locale.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {

// Entry i belongs to code i + 1; success has no text.
const char* const kDefaultMessages[] = {
    "Unknown error",
    "Insufficient memory",
    "Invalid parameter",
    "Index out of range",
    "Invalid password",
    "Unsupported file version",
    "Invalid file",
    "Malformed scene",
};

}  // namespace

const char* ZevStatus::DefaultMessage(int code)
{
    if (code < 1 || code > 8)
        return nullptr;
    return kDefaultMessages[code - 1];
}

void ZevStatus::Clear()
{
    mCode = kSuccess;
    mMessage.Clear();
}

void ZevStatus::SetCode(int code)
{
    Clear();
    if (const char* text = DefaultMessage(code)) {
        mCode = code;
        mMessage = text;
    }
}

void ZevStatus::SetCodeText(int code, const char* text)
{
    if (!text || text[0] == '\0') {
        SetCode(code);
        return;
    }
    // Passed as an argument, the text does not have its '%' characters read as conversions.
    SetCode(code, "%s", text);
}

void ZevStatus::SetCode(int code, const char* format, ...)
{
    if (!format || format[0] == '\0') {
        SetCode(code);
        return;
    }
    char buffer[kMaxMessageLength + 1];
    // Changes the locale of the calling thread only, and is undone right after formatting.
    const locale_t previous = uselocale(ZevClassicLocale());
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    uselocale(previous);
    if (written < 0)
        buffer[0] = '\0';
    mCode = code;
    // The old message is replaced only after formatting, so an argument may point into it.
    mMessage = buffer;
}
