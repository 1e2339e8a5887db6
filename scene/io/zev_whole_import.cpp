#include "scene/io/zev_whole_import.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/processing/zev_user_notification.h"

#include <cstring>

namespace {

int FileDetailCount(ZevUserNotification* notification)
{
    const ZevNotificationEntry* entry =
        notification ? notification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    return entry ? entry->GetDetailCount() : 0;
}

// The first detail from the index on that names an error: its first line
// after the mark, blanks trimmed; null when none does.
const char* FirstErrorDetail(ZevUserNotification* notification, int from, size_t& length)
{
    const ZevNotificationEntry* entry =
        notification ? notification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    const size_t mark = std::strlen(kZevErrorDetailMark);
    for (int i = from; entry && i < entry->GetDetailCount(); ++i) {
        const ZevString* detail = entry->GetDetail(i);
        if (!detail || std::strncmp(detail->Buffer(), kZevErrorDetailMark, mark) != 0)
            continue;
        const char* words = detail->Buffer() + mark;
        length = std::strcspn(words, "\r\n");
        while (length > 0 && (words[length - 1] == ' ' || words[length - 1] == '\t'))
            --length;
        return words;
    }
    return nullptr;
}

} // namespace

bool ZevImportWhole(ZevImporter& importer, ZevDocument* document)
{
    ZevManager* manager = importer.GetZevManager();
    ZevUserNotification* notification = manager ? ZevUserNotification::Create(manager, nullptr, nullptr) : nullptr;
    const int before = FileDetailCount(notification);
    ZevStatus& status = importer.GetStatus();
    if (!importer.Import(document, false) || status.IsError())
        return false;
    size_t length = 0;
    const char* words = FirstErrorDetail(notification, before, length);
    if (!words)
        return true;
    if (length == 0)
        status.SetCode(ZevStatus::kInvalidFile, "the reader met an error it gave no words for");
    else
        status.SetCode(ZevStatus::kInvalidFile, "%.*s", static_cast<int>(length), words);
    return false;
}
