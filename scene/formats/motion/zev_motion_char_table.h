#pragma once

// A character set of the text reader as a table, so a delimiter test is
// one look-up rather than a lowered compare per entry. Only sets of ASCII
// characters that are no letters take the table: lowering leaves those
// alone in any locale, so the answer is the entry-by-entry one. Any other
// set reports itself inexact and is asked entry by entry.

class ZevMotionCharTable {
public:
    explicit ZevMotionCharTable(const char* set) { Assign(set); }

    void Assign(const char* set)
    {
        for (bool& member : mMembers)
            member = false;
        mExact = true;
        for (const char* entry = set; entry && *entry; ++entry) {
            const unsigned char c = static_cast<unsigned char>(*entry);
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (c >= 0x80 || letter) {
                mExact = false;
                return;
            }
            mMembers[c] = true;
        }
    }

    bool IsExact() const { return mExact; }
    // NUL is never a member.
    bool Contains(char character) const { return mMembers[static_cast<unsigned char>(character)]; }

private:
    bool mMembers[256];
    bool mExact = true;
};
