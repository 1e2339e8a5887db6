/*
 * Keeps two sets of codes for one record: those to watch, fixed at construction, and those Take
 * has seen. GivesPartOf reads the second set, so its answer is complete once the record's groups
 * have gone through Take. A point's three codes must be among the decoded ones, or they count as
 * missing.
 */
#include "scene/formats/dxf/dxf_record_codes.h"

#include <cstdio>
#include <string>

DxfRecordCodes::DxfRecordCodes(const char* kind, int64_t start, std::initializer_list<int> decoded)
    : mKind(kind), mStart(start)
{
    for (const int code : decoded)
        mDecoded.set(static_cast<size_t>(code));
}

bool DxfRecordCodes::Take(int code)
{
    // The range is tested first because operator[] on a bitset checks no bounds. Codes not decoded
    // may repeat and are never marked seen.
    if (code < 0 || code >= kCodes || !mDecoded[code])
        return true;
    if (mSeen[code])
        return false;
    mSeen.set(static_cast<size_t>(code));
    return true;
}

namespace {

// "group 12", "groups 22 and 32", "groups 12, 22 and 32".
std::string DxfGroupList(const int* codes, int count)
{
    std::string text = count == 1 ? "group " : "groups ";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += i + 1 == count ? " and " : ", ";
        text += std::to_string(codes[i]);
    }
    return text;
}

} // namespace

bool DxfRecordCodes::GivesPartOf(int xCode, char* given, char* missing, int size) const
{
    int present[3];
    int absent[3];
    int presentCount = 0;
    int absentCount = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int code = xCode + 10 * axis;
        if (Has(code))
            present[presentCount++] = code;
        else
            absent[absentCount++] = code;
    }
    // With xCode 12 and only 22 and 32 taken, the counts are 2 and 1, so both texts get filled.
    if (presentCount == 0 || absentCount == 0)
        return false;
    std::snprintf(given, static_cast<size_t>(size), "%s", DxfGroupList(present, presentCount).c_str());
    std::snprintf(missing, static_cast<size_t>(size), "%s", DxfGroupList(absent, absentCount).c_str());
    return true;
}
