/*
 * Counts assignments and renames of existing name records, and splits a namespace into separately
 * allocated segments by cutting them off its end.
 */
#include "scene/core/zev_object_name.h"

#include "scene/core/zev_alloc.h"

#include <new>

namespace {

void AppendCopy(ZevArray<ZevString*>& array, const ZevString& text)
{
    ZevString* copy = new (ZevMalloc(sizeof(ZevString))) ZevString(text);
    array.Add(copy);
}

}  // namespace

std::atomic<uint64_t> ZevObjectName::sRenames{0};

ZevObjectName::ZevObjectName(const char* name) : mInitialName(name), mCurrentName(name) {}

ZevObjectName& ZevObjectName::operator=(const ZevObjectName& other)
{
    mInitialName = other.mInitialName;
    mCurrentName = other.mCurrentName;
    mPrefix = other.mPrefix;
    mNameSpace = other.mNameSpace;
    // Counted even when the current name stays equal, which costs a lookup at most some repeated
    // work; the constructors count nothing, as no existing record changes.
    NoteRename();
    return *this;
}

void ZevObjectName::SetInitialName(const char* name)
{
    mInitialName = name;
    mCurrentName = name;
    NoteRename();
}

ZevArray<ZevString*> ZevObjectName::GetNameSpaceArray(char separator) const
{
    ZevArray<ZevString*> segments;
    ZevString rest(mNameSpace);
    if (rest.IsEmpty())
        return segments;
    // No text contains the terminator: the namespace is one segment.
    if (separator == '\0') {
        AppendCopy(segments, rest);
        return segments;
    }
    // Empty segments are kept: "a::b" gives "b", "" and "a". Each cut drops the separator too, so
    // the rest shrinks until none is left.
    for (int at = rest.ReverseFind(separator); at != -1; at = rest.ReverseFind(separator)) {
        AppendCopy(segments, rest.Mid(static_cast<size_t>(at) + 1));
        rest = rest.Left(static_cast<size_t>(at));
    }
    AppendCopy(segments, rest);
    return segments;
}
