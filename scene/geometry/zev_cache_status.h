#pragma once

// The point-cache object's fixed messages and the status helpers its
// sources share. Internal to the cache's sources.

#include "scene/core/zev_status.h"

namespace zev_cache_status {

inline constexpr char kInvalidFormat[] = "Invalid/unspecified cache format";
inline constexpr char kNotOpened[] = "Cache file not opened";
inline constexpr char kNotOpen[] = "Cache file not open!";
inline constexpr char kInvalidOpenFlag[] = "Invalid open flag";
inline constexpr char kInvalidRate[] = "Invalid sampling rate";
inline constexpr char kCannotOpen[] = "The cache file can not be opened";

inline void Fail(ZevStatus* status, const char* message)
{
    if (status)
        status->SetCode(ZevStatus::kUnknownError, "%s", message);
}

// The code's default message.
inline void FailCode(ZevStatus* status, int code)
{
    if (status)
        status->SetCode(code);
}

inline void Clear(ZevStatus* status)
{
    if (status)
        status->Clear();
}

} // namespace zev_cache_status
