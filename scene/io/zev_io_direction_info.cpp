/*
 * Keeps the time mode and the held document for one direction of motion transfer, import when
 * direction is 0 and export otherwise. The rate and the ownership flag live in properties of the
 * owner, under paths chosen by direction, so direction must be set before they are used.
 */
#include "scene/io/zev_io_direction_info.h"

#include "scene/core/zev_time_mode.h"
#include "scene/io/zev_io_settings.h"

namespace {

ZevTime OneFrameOf(int mode)
{
    ZevTime frame;
    frame.SetTime(0, 0, 0, 1, 0, mode);
    return frame;
}

} // namespace

const char* ZevIODirectionInfo::RateOptionPath() const
{
    return direction == 0 ? "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate"
                          : "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
}

const char* ZevIODirectionInfo::OwnedOptionPath() const
{
    return direction == 0 ? "Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned"
                          : "Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned";
}

void ZevIODirectionInfo::Reset(uint32_t newDirection)
{
    direction = newDirection;
    timeMode = static_cast<uint32_t>(ZevGetGlobalTimeMode());
    if (owner)
        owner->SetDoubleProp(RateOptionPath(), ZevGetFrameRate(static_cast<int>(timeMode)));
    ReleaseOwnedDocument();
}

void ZevIODirectionInfo::ReleaseOwnedDocument()
{
    // Without an owner the document counts as owned. One that is not owned is neither destroyed
    // nor forgotten.
    const bool owned = owner ? owner->GetBoolProp(OwnedOptionPath(), true) : true;
    if (owned && asfDocument) {
        asfDocument->DestroyAndFree();
        asfDocument = nullptr;
    }
}

void ZevIODirectionInfo::SetTimeMode(uint32_t mode, double customRate)
{
    double rate;
    if (mode != 0) {
        timeMode = mode;
        rate = ZevGetFrameRate(static_cast<int>(mode));
    } else if (customRate != 0.0) {
        // The mode is matched within 0.001, but the owner receives the exact custom rate.
        timeMode = static_cast<uint32_t>(ZevGetTimeModeFromFrameRate(customRate, 0.001));
        rate = customRate;
    } else {
        timeMode = static_cast<uint32_t>(ZevGetGlobalTimeMode());
        rate = ZevGetFrameRate(static_cast<int>(timeMode));
    }
    if (owner)
        owner->SetDoubleProp(RateOptionPath(), rate);
}

ZevTime ZevIODirectionInfo::GetFramePeriod(ZevTime& period) const
{
    if (timeMode != 0) {
        period = OneFrameOf(static_cast<int>(timeMode));
        return period;
    }
    // With time mode 0 the stored rate decides: 25.0 gives a period of 0.04 seconds. Zero,
    // negative and NaN rates fail the test below.
    const double rate = owner ? owner->GetDoubleProp(RateOptionPath(), 0.0) : 0.0;
    // A period of 1 / 0 seconds means nothing: fall back to the global mode.
    if (!(rate > 0.0)) {
        period = OneFrameOf(ZevGetGlobalTimeMode());
        return period;
    }
    period.SetSeconds(1.0 / rate);
    return period;
}

void ZevIODirectionInfo::SetAsfScene(ZevIOHeldDocument* document, bool owned)
{
    asfDocument = document;
    if (owner)
        owner->SetBoolProp(OwnedOptionPath(), owned);
}
