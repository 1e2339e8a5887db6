/*
 * Reads and writes the source or the destination side of a binding-table entry through small
 * views, one class for each entry type. Most views first compare the type name on their side with
 * their own and leave the text alone when it differs; the semantic view skips that check. A view
 * keeps only the entry pointer and the side, so changes made through one view show in another on
 * the same side.
 */
#include "scene/geometry/zev_entry_view.h"

#include "scene/geometry/zev_binding_table.h"

#include <cstdlib>
#include <cstring>

// These strings are written into entries and compared by content, so changing one makes sides
// typed with the old string invalid for its view.
const char* const ZevEntryView::sEntryType = "ZevUnknownEntry";
const char* const ZevPropertyEntryView::sEntryType = "ZevPropertyEntry";
const char* const ZevConstantEntryView::sEntryType = "ZevConstantEntry";
const char* const ZevOperatorEntryView::sEntryType = "ZevOperatorEntry";
const char* const ZevSemanticEntryView::sEntryType = "ZevSemanticEntry";
const char* const ZevBindingsEntryView::sEntryType = "ZevBindingsEntry";

ZevEntryView::ZevEntryView(ZevBindingTableEntry* entry, bool asSource, bool create)
    : mAsSource(asSource), mEntry(entry)
{
    // The base type on purpose: no override is reachable yet.
    if (create && mEntry)
        mEntry->SetEntryType(sEntryType, mAsSource);
}

bool ZevEntryView::IsValid() const
{
    // EntryType() is virtual, so this one test serves the derived views: a ZevPropertyEntryView is
    // valid only on a side typed "ZevPropertyEntry".
    return mEntry && std::strcmp(mEntry->GetEntryType(mAsSource), EntryType()) == 0;
}

bool ZevEntryView::Create()
{
    if (!mEntry)
        return false;
    mEntry->SetEntryType(EntryType(), mAsSource);
    return true;
}

void ZevEntryView::CreateIfAsked(bool create)
{
    if (create && !IsValid())
        Create();
}

const char* ZevEntryView::Text() const
{
    if (!mEntry)
        return "";
    return mAsSource ? mEntry->GetSource() : mEntry->GetDestination();
}

const char* ZevEntryView::ValidText() const { return IsValid() ? Text() : ""; }

void ZevEntryView::SetValidText(const char* text)
{
    if (IsValid())
        SetText(text);
}

void ZevEntryView::SetText(const char* text)
{
    if (!mEntry)
        return;
    if (mAsSource)
        mEntry->SetSource(text);
    else
        mEntry->SetDestination(text);
}

ZevPropertyEntryView::ZevPropertyEntryView(ZevBindingTableEntry* entry, bool asSource, bool create)
    : ZevEntryView(entry, asSource)
{
    // The base constructor was not asked to create, so it has not typed the side. The request is
    // handled here, where EntryType() already resolves to this class; the other typed views follow
    // the same pattern.
    CreateIfAsked(create);
}
const char* ZevPropertyEntryView::GetProperty() const { return ValidText(); }
void ZevPropertyEntryView::SetProperty(const char* name) { SetValidText(name); }

ZevConstantEntryView::ZevConstantEntryView(ZevBindingTableEntry* entry, bool asSource, bool create)
    : ZevEntryView(entry, asSource)
{
    CreateIfAsked(create);
}
const char* ZevConstantEntryView::GetConstantName() const { return ValidText(); }
void ZevConstantEntryView::SetConstantName(const char* name) { SetValidText(name); }

ZevOperatorEntryView::ZevOperatorEntryView(ZevBindingTableEntry* entry, bool asSource, bool create)
    : ZevEntryView(entry, asSource)
{
    CreateIfAsked(create);
}
const char* ZevOperatorEntryView::GetOperatorName() const { return ValidText(); }
void ZevOperatorEntryView::SetOperatorName(const char* name) { SetValidText(name); }

ZevBindingsEntryView::ZevBindingsEntryView(ZevBindingTableEntry* entry, bool asSource, bool create)
    : ZevEntryView(entry, asSource)
{
    CreateIfAsked(create);
}
const char* ZevBindingsEntryView::GetBindingTableName() const { return ValidText(); }
void ZevBindingsEntryView::SetBindingTableName(const char* name) { SetValidText(name); }

ZevSemanticEntryView::ZevSemanticEntryView(ZevBindingTableEntry* entry, bool asSource, bool create)
    : ZevEntryView(entry, asSource)
{
    CreateIfAsked(create);
}

void ZevSemanticEntryView::SetSemantic(const char* semantic) { SetText(semantic); }

ZevString ZevSemanticEntryView::GetSemantic(bool appendIndex) const
{
    const ZevString whole(Text());
    if (appendIndex)
        return whole;
    // p stops at the last character that is not a digit. For TEXCOORD12 that is the D at position
    // 7, and Left(8) gives TEXCOORD.
    int p = static_cast<int>(whole.GetLength()) - 1;
    while (p >= 0 && whole.Buffer()[p] >= '0' && whole.Buffer()[p] <= '9')
        --p;
    if (p < 1)
        return whole;
    return whole.Left(p + 1);
}

int ZevSemanticEntryView::GetIndex() const
{
    // Taking the bare semantic out of the whole text leaves the digits, so TEXCOORD1 gives 1.
    // Where GetSemantic(false) cuts nothing, as for NORMAL or T5, no text remains and atoi gives
    // 0.
    ZevString whole = GetSemantic(true);
    whole.FindAndReplace(GetSemantic(false).Buffer(), "");
    return std::atoi(whole.Buffer());
}
