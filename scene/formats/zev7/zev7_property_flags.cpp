/*
 * Converts between three forms of a property's flags: the letter text of a record, the
 * Zev7PropertyFlagLetters struct and the flag bits on the property. Reading decodes the text to
 * the struct and applies that to a property; writing takes the struct from the property and
 * encodes it. Locked and muted members are four-bit sets, written as "L" or "M" with at most one
 * character after it.
 */
#include "scene/formats/zev7/zev7_property_flags.h"

#include "scene/core/zev_property_flags.h"


namespace {

// The bits the character after "L" or "M" gives.
int Zev7MemberBitsOf(char next)
{
    if (next >= '1' && next <= '9')
        return next - '0';
    if (next >= 'a' && next <= 'e')
        return next - 'a' + 10;
    // Covers a bare letter too, whether the text ends there or another flag follows, and means all
    // four members.
    return 15;
}

// Zero writes no letter, and 15 writes the letter alone, which decodes back to 15. Other sets add
// one character: 5 gives "L5", 12 gives "Lc".
void Zev7AppendMemberLetter(ZevString& text, char letter, int bits)
{
    if (bits == 0)
        return;
    char piece[3] = {letter, 0, 0};
    if (bits != 15)
        piece[1] = static_cast<char>(bits < 10 ? '0' + bits : 'a' + bits - 10);
    text += piece;
}

// The property's flags as Zev7ApplyPropertyFlagLetters changes them: read
// once, and again only after a change (nearly every record changes none).
class Zev7FlagMatcher {
public:
    explicit Zev7FlagMatcher(ZevProperty& property) : mProperty(property), mFlags(property.GetFlags()) {}

    void Match(uint32_t flag, bool wanted)
    {
        if (((mFlags & flag) != 0) == wanted)
            return;
        mProperty.ModifyFlag(flag, wanted);
        mFlags = mProperty.GetFlags();
    }

    // The old bits are cleared before the new ones are set, since setting alone would merge them:
    // going from members 3 (0x180) to 5 (0x280) would leave 0x380, which is 7. The mask cuts off
    // bits that would spill into the neighbouring field.
    void ReplaceMemberBits(uint32_t mask, int shift, int bits)
    {
        const uint32_t wanted = (static_cast<uint32_t>(bits) << shift) & mask;
        if ((mFlags & mask) == wanted)
            return;
        mProperty.ModifyFlag(mask, false);
        if (wanted != 0)
            mProperty.ModifyFlag(wanted, true);
        mFlags = mProperty.GetFlags();
    }

private:
    ZevProperty& mProperty;
    uint32_t mFlags;
};

} // namespace

// Null text gives the defaults, with no flag set. The character after "L" or "M" is not skipped,
// so in "LA" the "L" locks all members and the "A" still means animatable.
Zev7PropertyFlagLetters Zev7DecodePropertyFlagLetters(const char* text)
{
    Zev7PropertyFlagLetters letters;
    if (!text)
        return letters;
    // One pass: every record has its letters decoded. The first "L" and the
    // first "M" give the members.
    bool lockedSeen = false;
    bool mutedSeen = false;
    for (const char* at = text; *at != '\0'; ++at) {
        switch (*at) {
        case 'A': letters.animatable = true; break;
        case '+': letters.animated = true; break;
        case 'U': letters.userDefined = true; break;
        case 'H': letters.hidden = true; break;
        case 'L':
            if (!lockedSeen)
                letters.lockedMembers = Zev7MemberBitsOf(at[1]);
            lockedSeen = true;
            break;
        case 'M':
            if (!mutedSeen)
                letters.mutedMembers = Zev7MemberBitsOf(at[1]);
            mutedSeen = true;
            break;
        default: break;
        }
    }
    return letters;
}

// "+" is written only after "A", so an animated flag without animatable is lost. Animatable,
// user-defined, locked members 5 and all members muted give "AUL5M".
ZevString Zev7EncodePropertyFlagLetters(const Zev7PropertyFlagLetters& letters)
{
    ZevString text;
    if (letters.animatable) {
        text += "A";
        if (letters.animated)
            text += "+";
    }
    if (letters.userDefined)
        text += "U";
    if (letters.hidden)
        text += "H";
    Zev7AppendMemberLetter(text, 'L', letters.lockedMembers & 15);
    Zev7AppendMemberLetter(text, 'M', letters.mutedMembers & 15);
    return text;
}

// Shifts each member field down to 0..15: locked bits 0x280 become 5.
Zev7PropertyFlagLetters Zev7PropertyFlagLettersOf(const ZevProperty& property)
{
    Zev7PropertyFlagLetters letters;
    const uint32_t flags = property.GetFlags();
    letters.animatable = (flags & ZevPropertyFlags::kAnimatable) != 0;
    letters.animated = (flags & ZevPropertyFlags::kAnimated) != 0;
    letters.userDefined = (flags & ZevPropertyFlags::kUserDefined) != 0;
    letters.hidden = (flags & ZevPropertyFlags::kHidden) != 0;
    letters.lockedMembers = static_cast<int>((flags & kZev7PropertyLockedMembers) >> kZev7LockedMembersShift);
    letters.mutedMembers = static_cast<int>((flags & kZev7PropertyMutedMembers) >> kZev7MutedMembersShift);
    return letters;
}

// Clears flags as well as setting them: a letter absent from the record switches its flag off.
void Zev7ApplyPropertyFlagLetters(ZevProperty& property, const Zev7PropertyFlagLetters& letters)
{
    Zev7FlagMatcher flags(property);
    flags.Match(ZevPropertyFlags::kAnimatable, letters.animatable);
    flags.Match(ZevPropertyFlags::kUserDefined, letters.userDefined);
    flags.Match(ZevPropertyFlags::kAnimated, letters.animated);
    flags.Match(ZevPropertyFlags::kHidden, letters.hidden);
    flags.ReplaceMemberBits(kZev7PropertyLockedMembers, kZev7LockedMembersShift, letters.lockedMembers);
    flags.ReplaceMemberBits(kZev7PropertyMutedMembers, kZev7MutedMembersShift, letters.mutedMembers);
}
