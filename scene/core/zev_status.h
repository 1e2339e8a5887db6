#pragma once

// Failure report filled by toolkit operations instead of throwing: a code
// (0 success, 1..8 the kinds below) and a message.

#include "scene/core/zev_string.h"

class ZevStatus {
public:
    enum Code {
        kSuccess = 0,
        kUnknownError = 1,
        kInsufficientMemory = 2,
        kInvalidParameter = 3,
        kIndexOutOfRange = 4,
        kInvalidPassword = 5,
        kUnsupportedFileVersion = 6,
        kInvalidFile = 7,
        kMalformedScene = 8,
    };

    // Longest message kept; longer formatted texts are cut.
    static constexpr size_t kMaxMessageLength = 4096;

    ZevStatus() = default;
    // The default text is not filled in.
    explicit ZevStatus(int code) : mCode(code) {}
    ZevStatus(const ZevStatus& other) = default;
    ZevStatus& operator=(const ZevStatus& other) = default;

    void Clear();
    // Codes 1..8 get their default text; anything else clears the status.
    void SetCode(int code);
    // Null or empty format behaves as SetCode(code); otherwise any code is kept.
    void SetCode(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // As SetCode with a format, the text kept as it stands: a name read from a
    // file may hold a '%'.
    void SetCodeText(int code, const char* text);

    int GetCode() const { return mCode; }
    const char* GetErrorText() const { return mMessage.Buffer(); }
    bool IsError() const { return mCode != kSuccess; }

    // Default text of a code 1..8, null for any other.
    static const char* DefaultMessage(int code);

private:
    int mCode = kSuccess;
    ZevString mMessage;
};
