/*
 * Edits a property's local flag values together with the mask that marks them as overridden.
 */
#include "scene/core/zev_property_flags.h"

bool ZevPropertyFlags::SetFlags(uint32_t maskBits, uint32_t values)
{
    mMask |= maskBits;
    mValues = (mValues & ~maskBits) | values;
    return true;
}

bool ZevPropertyFlags::ModifyFlag(uint32_t flagBits, bool on)
{
    mMask |= flagBits;
    // Switching off keeps the mask bit, so an inherited "on" no longer shows.
    mValues = on ? (mValues | flagBits) : (mValues & ~flagBits);
    return true;
}

bool ZevPropertyFlags::SetMask(uint32_t bits)
{
    mMask |= bits;
    return true;
}

bool ZevPropertyFlags::UnsetMask(uint32_t bits)
{
    mMask &= ~bits;
    return true;
}
