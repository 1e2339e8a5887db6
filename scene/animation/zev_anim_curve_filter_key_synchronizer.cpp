/*
 * Compares and aligns the key times of a group of curves by working on their key storages. The
 * array forms do the work, first gathering the storages of the non-null curves, while the
 * single-curve forms have nothing to do. Node and stack calls inherited from the base end in these
 * array forms, so their curves are treated as one group.
 */
#include "scene/animation/zev_anim_curve_filter_key_synchronizer.h"

#include "scene/animation/filters/kfcurve_key_synchronization.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_status.h"

namespace {

// The key storages of the non-null curves.
bool KeyStoragesOf(ZevAnimCurve** curves, int count, ZevArray<KFCurve*>& storages)
{
    // GetKFCurves does not check the room it writes to, so the array is sized for all curves first
    // and cut to the number found afterwards: three curves with one null leave two storages.
    if (!storages.SetCount(count))
        return false;
    int found = 0;
    ZevAnimCurveFilter::GetKFCurves(curves, count, storages.GetArray(), found);
    storages.SetCount(found);
    return true;
}

} // namespace

const char* ZevAnimCurveFilterKeySynchronizer::GetName() const
{
    return "FCurve Key Synchronizer";
}

bool ZevAnimCurveFilterKeySynchronizer::NeedApply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterKeySynchronizer::NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (!curves || count < 2)
        return false;
    if (status)
        status->Clear();
    ZevArray<KFCurve*> storages;
    if (!KeyStoragesOf(curves, count, storages))
        return false;
    switch (KFCurveCompareKeyTimes(storages.GetArray(), storages.GetCount())) {
    // Fail is called only to store the reason. Its false answer is dropped, because a difference
    // means the filter is needed.
    case KFCurveKeySync::CountsDiffer:
        Fail(status, "Key count is different in the Curves to be filtered");
        return true;
    case KFCurveKeySync::TimesDiffer:
        Fail(status, "Keys are not synchronized");
        return true;
    default:
        return false;
    }
}

bool ZevAnimCurveFilterKeySynchronizer::Apply(ZevAnimCurve*, ZevStatus* status)
{
    if (status)
        status->Clear();
    return true;
}

bool ZevAnimCurveFilterKeySynchronizer::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!curves || count < 2)
        return Fail(status, "No key were changed by filter");
    ZevArray<KFCurve*> storages;
    if (!KeyStoragesOf(curves, count, storages))
        return Fail(status, "No key were changed by filter");
    // The interval is passed as times, not key indices, since the same index can fall at different
    // times in different curves.
    KFCurveSynchronizeKeys(storages.GetArray(), storages.GetCount(), mStart, mStop);
    return true;
}
