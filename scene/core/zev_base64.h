#pragma once

// Base64 with the standard alphabet and "=" padding, strict on input: ASCII
// scene files keep raw data this way, and messages keep their values so.
// No line breaks are written, and none are accepted.

#include "scene/core/zev_string.h"

class ZevBase64 {
public:
    // Writes the text of n bytes into out (no terminating zero) and gives
    // its length: 4 characters for every 3 bytes or part of them. 0 for
    // n <= 0 or for a null block of 0 bytes; -1 for a null block of another
    // size, a null out, or an outSize below 4 or below (4 * n + 8) / 3,
    // nothing written then.
    static int Encode(const void* data, int n, char* out, int outSize);
    // Encode into the text, which holds exactly the characters written; the
    // text is emptied when nothing was written.
    static int EncodeToString(const void* data, int n, ZevString& out);
    // Decodes the first textLength characters into out and gives the number
    // of bytes written; decoding stops at the first "=". 0 for textLength
    // below 1. -1 for a length that is not a multiple of 4, an outSize below
    // textLength * 3 / 4, a null text or buffer, or a character outside the
    // alphabet (spaces and line breaks included), whatever was written by
    // then. Never writes more than outSize bytes.
    static int Decode(const char* text, int textLength, void* out, int outSize);
    // Decode of the text up to its terminating zero; -1 for a null text.
    static int DecodeString(const char* text, void* out, int outSize);
};
