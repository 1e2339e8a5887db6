/*
 * Tells a sound read or write from one that lost something, by looking at the notification details
 * added while it ran. The count of details is noted before the work starts, and later scans begin
 * at that index. After an import the scan for errors comes first; only when it finds none are the
 * remaining details joined to the status text as notes.
 */
#include "scene/io/zev_whole_import.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_io_base.h"
#include "scene/processing/zev_user_notification.h"

#include <cstring>
#include <string>

// Without a manager or an entry the start index is 0, and both scans below then find nothing as
// long as no entry turns up.
ZevErrorDetails::ZevErrorDetails(ZevManager* manager)
    : mNotification(manager ? ZevUserNotification::Create(manager, nullptr, nullptr) : nullptr)
{
    const ZevNotificationEntry* entry =
        mNotification ? mNotification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    mFrom = entry ? entry->GetDetailCount() : 0;
}

bool ZevErrorDetails::TakeError(ZevStatus& status, int code, const char* wordless) const
{
    const ZevNotificationEntry* entry =
        mNotification ? mNotification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    const size_t mark = std::strlen(kZevErrorDetailMark);
    // Starts past the older details and stops at the first marked one, so later errors do not
    // overwrite its words.
    for (int i = mFrom; entry && i < entry->GetDetailCount(); ++i) {
        const ZevString* detail = entry->GetDetail(i);
        if (!detail || std::strncmp(detail->Buffer(), kZevErrorDetailMark, mark) != 0)
            continue;
        const char* words = detail->Buffer() + mark;
        // Cuts at the first line end, then drops trailing blanks: "ERROR: bad index \r\nmore"
        // leaves "bad index", 9 characters.
        size_t length = std::strcspn(words, "\r\n");
        while (length > 0 && (words[length - 1] == ' ' || words[length - 1] == '\t'))
            --length;
        if (length == 0)
            status.SetCode(code, "%s", wordless);
        else
            status.SetCode(code, "%.*s", static_cast<int>(length), words);
        return true;
    }
    return false;
}

void ZevErrorDetails::AddNotes(ZevStatus& status) const
{
    const ZevNotificationEntry* entry =
        mNotification ? mNotification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    if (!entry || entry->GetDetailCount() <= mFrom)
        return;
    // Room kept for the count of the notes left over.
    constexpr size_t kRoom = ZevStatus::kMaxMessageLength - 64;
    // A copy, because text grows with each note while the comparison below needs the status text
    // as it was.
    const std::string report = status.GetErrorText();
    std::string text = report;
    int more = 0;
    for (int i = mFrom; i < entry->GetDetailCount(); ++i) {
        const ZevString* detail = entry->GetDetail(i);
        std::string note = detail ? detail->Buffer() : "";
        for (char& c : note) {
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';
        }
        const size_t first = note.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        note = note.substr(first, note.find_last_not_of(' ') - first + 1);
        // A reader that reports in its status and its notification both
        // says it once.
        if (note == report)
            continue;
        // The 2 stands for the "; " separator. A note too long for the room is counted and passed
        // over, and a shorter one after it may still go in.
        if (text.size() + note.size() + 2 > kRoom) {
            ++more;
            continue;
        }
        text += text.empty() ? note : "; " + note;
    }
    if (more > 0)
        text += "; and " + std::to_string(more) + (more == 1 ? " more note" : " more notes");
    status.SetCodeText(status.GetCode(), text.c_str());
}

bool ZevImportWhole(ZevImporter& importer, ZevDocument* document, ZevString* report)
{
    // Must be made before Import runs, or the details the read adds would count as old ones and be
    // skipped.
    const ZevErrorDetails details(importer.GetZevManager());
    ZevStatus& status = importer.GetStatus();
    if (!importer.Import(document, false) || status.IsError())
        return false;
    if (details.TakeError(status, ZevStatus::kInvalidFile, "the reader met an error it gave no words for"))
        return false;
    // Taken before AddNotes, which replaces the status text with the joined one.
    if (report)
        *report = status.GetErrorText();
    details.AddNotes(status);
    return true;
}
