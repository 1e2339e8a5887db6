/*
 * Changes names that clash and takes such changes back when decoding. Rename treats one record:
 * EncodeName compares it with the names remembered from earlier calls, so call order decides which
 * name stays plain, while DecodeName works from the name alone. Namespaces are handled over a node
 * tree, where ResolveNameSpaceClashes tags repeated parts and DecodeNameSpaceClashes cuts tags
 * out. Both sides split at the first character of the target symbol, so the symbols have to be set
 * beforehand. Lists own the NameCount entries, and the maps merely point at them.
 */
#include "scene/io/zev_name_clash_renamer.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_map.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_renaming_strategy.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// EncodeName writes this tag and DecodeName searches for it, so changing it leaves names encoded
// earlier undecoded. The same holds for kNameSpaceClashTag and the two namespace walks.
constexpr char kDuplicateTag[] = "_ncl1_";
constexpr char kCaseTag[] = "_ncl2_";
constexpr char kNameSpaceClashTag[] = "_NSclash";

// Plain ranges keep the answer independent of the locale; bytes from 0x80 up don't count as
// alphanumeric.
bool IsAsciiAlphanumeric(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

ZevString MaskText(uint32_t mask)
{
    // Room enough for the ten digits of 4294967295. to_chars writes no terminator, so the length
    // comes from result.ptr.
    char buffer[12];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), mask);
    return ZevString(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The parts between the separator, empty ones left out.
void SplitNameSpace(const char* nameSpace, char separator, ZevStringList& parts)
{
    const char* part = nameSpace ? nameSpace : "";
    while (*part) {
        // A zero separator must not reach strchr, which would find the terminator and send the
        // next step past the end. The whole text is then one part.
        const char* end = separator ? std::strchr(part, separator) : nullptr;
        const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
        if (length > 0)
            parts.Add(ZevString(part, length).Buffer());
        if (!end)
            break;
        part = end + 1;
    }
}

// The name with the first occurrence of the part at or after start
// replaced; false when there is none.
bool ReplaceFirstFrom(ZevString& name, const char* part, const char* replacement, size_t start)
{
    // An empty part or a start past the end counts as not found and leaves the name as it was.
    if (!*part || start > name.GetLength())
        return false;
    const int at = name.Find(part, start);
    if (at < 0)
        return false;
    const size_t position = static_cast<size_t>(at);
    name = name.Left(position) + replacement + name.Mid(position + std::strlen(part));
    return true;
}

} // namespace

ZevNameClashRenamer::ZevNameClashRenamer(int direction, bool onCreation)
    : mDirection(direction), mOnCreation(onCreation)
{
    // The exact map finds repeated names, the folded one names that differ in case alone;
    // EncodeName needs both answers.
    mExactNames.SetCaseSensitive(true);
    mFoldedNames.SetCaseSensitive(false);
    mNameSpaceIndex.SetCaseSensitive(true);
}

ZevNameClashRenamer::~ZevNameClashRenamer()
{
    ForgetNames();
    ForgetNameSpaces();
}

bool ZevNameClashRenamer::Rename(ZevObjectName& name)
{
    return mDirection == eDecode ? DecodeName(name) : EncodeName(name);
}

// Null counts as empty. An empty source symbol turns replacement off, and an empty target symbol
// means names aren't split into namespaces.
void ZevNameClashRenamer::SetSourceSymbol(const char* symbol) { mSourceSymbol = symbol ? symbol : ""; }

void ZevNameClashRenamer::SetTargetSymbol(const char* symbol) { mTargetSymbol = symbol ? symbol : ""; }

void ZevNameClashRenamer::SetClashMode(int mode)
{
    // Names remembered under one mode must not count as clashes under another. Setting the same
    // mode again keeps them.
    if (mode != mClashMode)
        ForgetNames();
    mClashMode = mode;
}

// ---- the name map

void ZevNameClashRenamer::ForgetNames()
{
    // The maps go first because they point at the entries freed below. Entries are built by
    // placement new in ZevMalloc memory, so each needs its destructor called before ZevFree.
    mExactNames.Clear();
    mFoldedNames.Clear();
    for (NameCount* entry : mEntries) {
        entry->~NameCount();
        ZevFree(entry);
    }
    mEntries.Clear();
}

ZevNameRenamer::NameCount* ZevNameClashRenamer::FindExact(const char* name)
{
    return static_cast<NameCount*>(mExactNames.Find(name));
}

ZevNameRenamer::NameCount* ZevNameClashRenamer::FindIgnoringCase(const char* name)
{
    return static_cast<NameCount*>(mFoldedNames.Find(name));
}

void ZevNameClashRenamer::Remember(const char* name)
{
    // When memory runs out the name goes unrecorded, without an error: a later equal name is then
    // not seen as a clash.
    void* block = ZevMalloc(sizeof(NameCount));
    if (!block)
        return;
    auto* entry = new (block) NameCount{ZevString(name), 0};
    if (mEntries.Add(entry) < 0) {
        entry->~NameCount();
        ZevFree(entry);
        return;
    }
    mExactNames.Add(name, entry);
    // The first name of each spelling ignoring case is the one compared with.
    if (!mFoldedNames.Find(name))
        mFoldedNames.Add(name, entry);
}

// ---- names

char ZevNameClashRenamer::SplitCharacter() const { return mTargetSymbol.IsEmpty() ? '\0' : mTargetSymbol[0]; }

// Every source symbol becomes the target symbol, in one pass, so a target
// that holds the source cannot make the replacement run forever.
ZevString ZevNameClashRenamer::ApplySourceSymbol(const char* name) const
{
    ZevString result(name ? name : "");
    if (mSourceSymbol.IsEmpty() || mSourceSymbol == mTargetSymbol)
        return result;
    result.ReplaceAll(mSourceSymbol.Buffer(), mTargetSymbol.Buffer());
    return result;
}

void ZevNameClashRenamer::ReplaceNonAlphanumeric(ZevString& text, const char* replacement, bool keepNameSpace)
{
    const char split = SplitCharacter();
    // Splits at the last separator, cleans the namespace by a nested call that leaves
    // mNameSpacePrefix alone, and keeps the rest in text. With ':' as separator, "a b:c d" gives
    // the prefix "a_b" and the text "c_d".
    if (!keepNameSpace) {
        const int at = split ? text.ReverseFind(split) : -1;
        if (at >= 0) {
            ZevString prefix = text.Left(static_cast<size_t>(at));
            ReplaceNonAlphanumeric(prefix, replacement, true);
            mNameSpacePrefix = prefix;
            text = text.Mid(static_cast<size_t>(at) + 1);
        } else {
            mNameSpacePrefix = "";
        }
    }
    // Only the first character of the replacement is used, so the length stays the same. A
    // multibyte character yields one replacement for each byte.
    const char with = replacement && *replacement ? replacement[0] : '_';
    for (size_t i = 0; i < text.GetLength(); ++i) {
        const char c = text[static_cast<int>(i)];
        if (!IsAsciiAlphanumeric(static_cast<unsigned char>(c)) && !(split && c == split))
            text[static_cast<int>(i)] = with;
    }
}

bool ZevNameClashRenamer::EncodeName(ZevObjectName& record)
{
    ZevString name = ApplySourceSymbol(record.GetCurrentName());
    if (mReplaceNonAlphanumeric)
        ReplaceNonAlphanumeric(name, "_", true);
    if (mPrefixLeadingDigit && !name.IsEmpty() && name[0] >= '0' && name[0] <= '9')
        name = ZevString("_") + name;
    // Stored even when nothing clashes. The result reports clash renames alone, not symbol
    // replacement, cleaning or the digit prefix.
    record.SetCurrentName(name);

    bool changed = false;
    NameCount* exact = FindExact(name);
    // Case clashes matter only if no exact match exists, so this branch and the numbering below
    // exclude each other for one name.
    if (!mCaseSensitiveTarget && mClashMode != eNumberingPass && !exact) {
        if (const NameCount* previous = FindIgnoringCase(name)) {
            // Bit i (mod 32) of UL: upper case in the first name, lower here;
            // of LU the other way round. The masks wrap as 32-bit values.
            uint32_t upperToLower = 0;
            uint32_t lowerToUpper = 0;
            const size_t length = name.GetLength() < previous->name.GetLength() ? name.GetLength()
                                                                                 : previous->name.GetLength();
            for (size_t i = 0; i < length; ++i) {
                const char was = previous->name[static_cast<int>(i)];
                if (was == name[static_cast<int>(i)])
                    continue;
                // After "Cube", the name "cuBe" differs at 0 (upper to lower, bit value 1) and at
                // 2 (lower to upper, bit value 4), which gives "Cube_ncl2_ul1lu4".
                const uint32_t bit = uint32_t{1} << (i % 32);
                if (IsAsciiUpper(was))
                    upperToLower += bit;
                else
                    lowerToUpper += bit;
            }
            ZevString renamed = previous->name + kCaseTag;
            if (upperToLower != 0)
                renamed += ZevString("ul") + MaskText(upperToLower);
            if (lowerToUpper != 0)
                renamed += ZevString("lu") + MaskText(lowerToUpper);
            record.SetCurrentName(renamed);
            changed = true;
        }
    }
    if (mClashMode != eCasePass && exact) {
        // The count stays with the remembered name: after "Cube", the next two become
        // "Cube_ncl1_1" and "Cube_ncl1_2".
        exact->count += 1;
        record.SetCurrentName(exact->name + kDuplicateTag + ZevString(exact->count));
        changed = true;
    }
    // Read back because either branch may have renamed the record. The final name is what gets
    // remembered, so a later name spelled like a generated one clashes too.
    const ZevString current(record.GetCurrentName());
    const char split = SplitCharacter();
    const int at = split ? current.ReverseFind(split) : -1;
    if (at >= 0)
        record.SetNameSpace(current.Left(static_cast<size_t>(at)));
    Remember(current);
    return changed;
}

bool ZevNameClashRenamer::DecodeName(ZevObjectName& record)
{
    ZevString name = ApplySourceSymbol(record.GetCurrentName());
    // Cleared here since ReplaceNonAlphanumeric may not run below, and the prefix of the previous
    // name would otherwise be joined to this one.
    mNameSpacePrefix = "";
    bool changed = false;

    const int duplicate = name.Find(kDuplicateTag);
    if (duplicate >= 0) {
        // A parenthesised number before the tag goes with it: Part(12)_ncl1_2.
        const int open = name.ReverseFind('(');
        const int close = name.ReverseFind(')');
        // In Part(12)_ncl1_2 the parentheses are at 4 and 7 with digits between, so the cut at 4
        // leaves "Part". Part_ncl1_2 has none and is cut at the tag.
        const int cut = open >= 0 ? open : duplicate;
        bool keep = false;
        if (close >= 0 && cut < close) {
            for (int i = cut + 1; i < close; ++i)
                keep = keep || !(name[i] >= '0' && name[i] <= '9');
        }
        // A cut at 0 would leave an empty name, so such a name is kept whole.
        if (!keep && cut >= 1) {
            name = name.Left(static_cast<size_t>(cut));
            changed = true;
        }
    }
    changed = ZevRenamingStrategy::DecodeCaseInsensitive(name) || changed;

    if (mReplaceNonAlphanumeric)
        ReplaceNonAlphanumeric(name, "_", false);
    if (!mNameSpacePrefix.IsEmpty()) {
        record.SetCurrentName(mNameSpacePrefix + mTargetSymbol + name);
        record.SetNameSpace(mNameSpacePrefix);
    } else {
        record.SetCurrentName(name);
    }
    return changed;
}

// ---- namespaces

void ZevNameClashRenamer::ForgetNameSpaces()
{
    mNameSpaceIndex.Clear();
    for (NameCount* entry : mNameSpaces) {
        entry->~NameCount();
        ZevFree(entry);
    }
    mNameSpaces.Clear();
}

ZevNameRenamer::NameCount* ZevNameClashRenamer::FindNameSpaceEntry(const char* part) const
{
    // The index is only ever added to, so it is sorted.
    const ZevSortedNameMap::Item* item = mNameSpaceIndex.FindItem(part);
    return item ? static_cast<NameCount*>(item->value) : nullptr;
}

void ZevNameClashRenamer::AddNameSpaceEntry(const char* part)
{
    void* block = ZevMalloc(sizeof(NameCount));
    if (!block)
        return;
    auto* entry = new (block) NameCount{ZevString(part), 0};
    // A part listed before keeps its first entry as the one found.
    const bool first = !FindNameSpaceEntry(part);
    if (mNameSpaces.Add(entry) < 0) {
        entry->~NameCount();
        ZevFree(entry);
        return;
    }
    // If the index refuses the part, the list entry just added is taken back, so that no first
    // entry sits in the list without being findable.
    if (first && !mNameSpaceIndex.Add(part, entry)) {
        mNameSpaces.RemoveLast();
        entry->~NameCount();
        ZevFree(entry);
    }
}

// Derives the namespace from the name, so the two agree: with ':' as separator, "a:b:Cube" gives
// "a:b", and a name without a separator gives an empty namespace.
void ZevNameClashRenamer::SetNodeNameAndNameSpace(ZevNode* node, const ZevString& name) const
{
    node->SetName(name);
    const char split = SplitCharacter();
    const int at = split ? name.ReverseFind(split) : -1;
    node->SetNameSpace(at >= 0 ? name.Left(static_cast<size_t>(at)) : ZevString());
}

void ZevNameClashRenamer::CollectParentNameSpaces(ZevNode* node, ZevStringList& parts)
{
    // Starts at the parent, so the node's own parts are not among those collected.
    for (ZevNode* ancestor = node ? node->GetParent() : nullptr; ancestor; ancestor = ancestor->GetParent()) {
        ZevStringList own;
        SplitNameSpace(ancestor->GetNameSpace().Buffer(), SplitCharacter(), own);
        for (int i = 0; i < own.GetCount(); ++i) {
            if (parts.Find(own.GetStringAt(i)) < 0)
                parts.Add(own.GetStringAt(i));
        }
    }
}

// The namespace parts in use on the path above the node being visited. Only the keys matter; the
// mapped number is 0 throughout.
struct ZevNameClashRenamer::ParentParts {
    ZevRedBlackTree<ZevString, int> parts;
};

bool ZevNameClashRenamer::ResolveNameSpaceClashes(ZevNode* node, bool reset)
{
    if (!node)
        return false;
    // With reset the walk starts from no known parts and leaves none behind. Without it, parts
    // from earlier calls still count as taken, which lets several trees be checked against each
    // other.
    if (reset)
        ForgetNameSpaces();
    ParentParts parents;
    ZevStringList above;
    CollectParentNameSpaces(node, above);
    for (int i = 0; i < above.GetCount(); ++i)
        parents.parts.Insert(ZevString(above.GetStringAt(i)), 0);
    const bool changed = ResolveNameSpaceClashesBelow(node, parents);
    if (reset)
        ForgetNameSpaces();
    return changed;
}

bool ZevNameClashRenamer::ResolveNameSpaceClashesBelow(ZevNode* node, ParentParts& parents)
{
    ZevStringList all;
    SplitNameSpace(node->GetNameSpace().Buffer(), SplitCharacter(), all);
    ZevStringList own;
    for (int i = 0; i < all.GetCount(); ++i) {
        // A part inherited from an ancestor is the same namespace continued, not a clash.
        if (!parents.parts.Find(ZevString(all.GetStringAt(i))))
            own.Add(all.GetStringAt(i));
    }

    bool changed = false;
    bool tagged = false;
    // The search starts behind the first own part's length so that a later part isn't matched
    // inside it. With b already known, "a:b:Cube" is searched from 1 and becomes
    // "a:b_NSclash1:Cube".
    size_t offset = own.GetCount() > 0 ? std::strlen(own.GetStringAt(0)) : 0;
    for (int k = 0; k < own.GetCount(); ++k) {
        const ZevString part(own.GetStringAt(k));
        NameCount* entry = FindNameSpaceEntry(part.Buffer());
        if (!entry) {
            AddNameSpaceEntry(part.Buffer());
            continue;
        }
        // The first own part never changes.
        if (k == 0)
            continue;
        entry->count += 1;
        tagged = true;
        const ZevString tag = part + kNameSpaceClashTag + ZevString(entry->count);
        // The tagged spelling is recorded as well, so a namespace met later under that very name
        // counts as a clash.
        AddNameSpaceEntry(tag.Buffer());
        ZevString name(node->GetName());
        changed = ReplaceFirstFrom(name, part.Buffer(), tag.Buffer(), offset) || changed;
        offset += tag.GetLength();
        SetNodeNameAndNameSpace(node, name);
        // Descendants are renamed before the walk reaches them, so they carry the tagged part and
        // find it among their parents' parts.
        for (int i = 0; i < node->GetChildCount(); ++i)
            changed = RenameNameSpace(node->GetChild(i), part.Buffer(), tag.Buffer()) || changed;
    }
    if (node->GetChildCount() == 0)
        return changed;
    // The node's namespace is final now: nothing below renames it.
    ZevStringList retagged;
    if (tagged)
        SplitNameSpace(node->GetNameSpace().Buffer(), SplitCharacter(), retagged);
    const ZevStringList& mine = tagged ? retagged : all;
    ZevStringList added;
    for (int i = 0; i < mine.GetCount(); ++i) {
        // Remembers just the parts this node brought in. Removing those after the children
        // restores the set for the siblings, while parts owned by ancestors stay.
        if (parents.parts.Insert(ZevString(mine.GetStringAt(i)), 0).inserted)
            added.Add(mine.GetStringAt(i));
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        changed = ResolveNameSpaceClashesBelow(node->GetChild(i), parents) || changed;
    for (int i = 0; i < added.GetCount(); ++i)
        parents.parts.RemoveKey(ZevString(added.GetStringAt(i)));
    return changed;
}

bool ZevNameClashRenamer::RenameNameSpace(ZevNode* node, const char* oldPart, const char* newPart)
{
    if (!node || !oldPart || !newPart)
        return false;
    ZevString name(node->GetName());
    // Replaces one occurrence per node, found as plain text from the start of the name, not by
    // whole namespace parts.
    bool changed = ReplaceFirstFrom(name, oldPart, newPart, 0);
    SetNodeNameAndNameSpace(node, name);
    // The call stands left of the ||, so an earlier true can't skip a child.
    for (int i = 0; i < node->GetChildCount(); ++i)
        changed = RenameNameSpace(node->GetChild(i), oldPart, newPart) || changed;
    return changed;
}

bool ZevNameClashRenamer::DecodeNameSpaceClashes(ZevNode* node)
{
    if (!node)
        return false;
    bool found = false;
    ZevString name(node->GetName());
    const char split = SplitCharacter();
    for (int at = name.Find(kNameSpaceClashTag); at >= 0; at = name.Find(kNameSpaceClashTag)) {
        found = true;
        const int end = split ? name.Find(split, static_cast<size_t>(at)) : -1;
        if (end < 0)
            return false;
        // Cuts from the tag up to the next separator, count included: "b_NSclash1:Cube" becomes
        // "b:Cube". Each round removes one tag, so the loop ends.
        name = name.Left(static_cast<size_t>(at)) + name.Mid(static_cast<size_t>(end));
        SetNodeNameAndNameSpace(node, name);
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        found = DecodeNameSpaceClashes(node->GetChild(i)) || found;
    return found;
}
