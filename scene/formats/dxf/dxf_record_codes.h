#pragma once

// The group codes one entity record has given. A record that gives a code
// its reader decodes twice is two records run together (the code-0 line
// between them damaged), and one that gives a point in part lost a group.

#include <bitset>
#include <cstdint>
#include <initializer_list>

class DxfRecordCodes {
public:
    // Only the codes decoded (all below 128) are held to once per record.
    DxfRecordCodes(const char* kind, int64_t start, std::initializer_list<int> decoded);

    // False when the code is decoded and the record gave it before.
    bool Take(int code);
    bool Has(int code) const { return code >= 0 && code < kCodes && mSeen[code]; }
    // Of the point whose X code is given (Y and Z follow at +10 and +20),
    // the codes given, as "groups 22 and 32", and the codes missing; false
    // when the record gives all three or none.
    bool GivesPartOf(int xCode, char* given, char* missing, int size) const;

    const char* Kind() const { return mKind; }
    int64_t Start() const { return mStart; }

private:
    static constexpr int kCodes = 128;
    const char* mKind;
    int64_t mStart;
    std::bitset<kCodes> mDecoded;
    std::bitset<kCodes> mSeen;
};
