/*
 * Passes a detail text to the manager's user notification; without a notification the text is
 * dropped, and null becomes empty.
 */
#include "scene/formats/export/format_notification.h"

#include "scene/core/zev_manager.h"
#include "scene/processing/zev_user_notification.h"

void ZevAddFileNotification(ZevManager& manager, const char* detail)
{
    ZevUserNotification* notification = manager.GetUserNotification();
    if (notification)
        notification->AddDetail(ZevUserNotification::eFileReadOrWrite, detail ? detail : "");
}
