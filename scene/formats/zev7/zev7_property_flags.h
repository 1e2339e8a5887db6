#pragma once

// The flag letters of a "P" record ("A", "+", "U", "H", "L"digit,
// "M"digit) and the property flag bits they stand for.

#include "scene/core/zev_property.h"
#include "scene/core/zev_string.h"

#include <cstdint>

constexpr uint32_t kZev7PropertyCreatedOnRead = 0x8;
constexpr uint32_t kZev7PropertyLockedMembers = 0x780;
constexpr uint32_t kZev7PropertyMutedMembers = 0x7800;
constexpr int kZev7LockedMembersShift = 7;
constexpr int kZev7MutedMembersShift = 11;

struct Zev7PropertyFlagLetters {
    bool animatable = false;
    bool animated = false;
    bool userDefined = false;
    bool hidden = false;
    int lockedMembers = 0; // four bits, member 0 lowest
    int mutedMembers = 0;
};

// Every letter is looked for anywhere in the text; the character after
// "L" or "M" gives 1..9 for "1".."9", 10..14 for "a".."e", else 15.
Zev7PropertyFlagLetters Zev7DecodePropertyFlagLetters(const char* text);
ZevString Zev7EncodePropertyFlagLetters(const Zev7PropertyFlagLetters& letters);
Zev7PropertyFlagLetters Zev7PropertyFlagLettersOf(const ZevProperty& property);
// Brings the property's flags in line with the letters, touching only
// what differs.
void Zev7ApplyPropertyFlagLetters(ZevProperty& property, const Zev7PropertyFlagLetters& letters);
