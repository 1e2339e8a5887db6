#pragma once

// Problems that do not stop a read or write go to the "Reading or writing
// file." entry of the manager's user notification, when it has one.

class ZevManager;

void ZevAddFileNotification(ZevManager& manager, const char* detail);
