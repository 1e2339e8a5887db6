#pragma once

// The details of the manager's "Reading or writing file." notification
// entry, in the order they were added; none without a notification.

#include "scene/core/zev_manager.h"
#include "scene/processing/zev_user_notification.h"

#include <string>
#include <vector>

inline std::vector<std::string> FileNotificationDetails(ZevManager& manager)
{
    std::vector<std::string> details;
    ZevUserNotification* notification = manager.GetUserNotification();
    ZevNotificationEntry* entry =
        notification ? notification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
        details.push_back(entry->GetDetail(i)->Buffer());
    return details;
}
