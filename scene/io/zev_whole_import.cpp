#include "scene/io/zev_whole_import.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/processing/zev_user_notification.h"

#include <cstring>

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
    for (int i = mFrom; entry && i < entry->GetDetailCount(); ++i) {
        const ZevString* detail = entry->GetDetail(i);
        if (!detail || std::strncmp(detail->Buffer(), kZevErrorDetailMark, mark) != 0)
            continue;
        const char* words = detail->Buffer() + mark;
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

bool ZevImportWhole(ZevImporter& importer, ZevDocument* document)
{
    const ZevErrorDetails details(importer.GetZevManager());
    ZevStatus& status = importer.GetStatus();
    if (!importer.Import(document, false) || status.IsError())
        return false;
    return !details.TakeError(status, ZevStatus::kInvalidFile, "the reader met an error it gave no words for");
}
