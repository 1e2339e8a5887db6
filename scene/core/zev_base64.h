#pragma once

// Base64 with the standard alphabet and "=" padding.

#include "scene/core/zev_string.h"

// Writes the text of the block into out and gives its length. A null block
// of size 0 gives ""; a null block of another size, a negative size or a
// text too long for an int gives -1 and an empty out.
int ZevBase64Encode(const void* bytes, int size, ZevString& out);

// Decodes text into buffer and gives the number of bytes produced, stopping
// at the first "=". -1 for a null text, a length that is not a multiple of
// 4, a buffer smaller than three quarters of the text, or a character
// outside the alphabet.
int ZevBase64Decode(const char* text, void* buffer, int bufferSize);
