/*
 * Keeps the four extrapolation settings of a curve and reports changes through the virtual
 * ExtrapolationSync. Each setter writes its field before that call, so an override reads the new
 * value. Construct and Copy write the fields without calling it here.
 */
#include "scene/animation/zev_anim_curve_base.h"

void ZevAnimCurveBase::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    mPreExtrapolation = eConstant;
    mPreRepetition = 0;
    mPostExtrapolation = eConstant;
    mPostRepetition = 0;
}

ZevObject& ZevAnimCurveBase::Copy(const ZevObject& other)
{
    // A refused source leaves the settings as they were, and the caller still gets this object
    // back.
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevAnimCurveBase& source = static_cast<const ZevAnimCurveBase&>(other);
    mPreExtrapolation = source.mPreExtrapolation;
    mPreRepetition = source.mPreRepetition;
    mPostExtrapolation = source.mPostExtrapolation;
    mPostRepetition = source.mPostRepetition;
    return *this;
}

void ZevAnimCurveBase::SetPreExtrapolationType(int32_t type)
{
    mPreExtrapolation = type;
    ExtrapolationSync();
}

void ZevAnimCurveBase::SetPreRepetitionCount(int32_t count)
{
    mPreRepetition = count;
    ExtrapolationSync();
}

void ZevAnimCurveBase::SetPostExtrapolationType(int32_t type)
{
    mPostExtrapolation = type;
    ExtrapolationSync();
}

void ZevAnimCurveBase::SetPostRepetitionCount(int32_t count)
{
    mPostRepetition = count;
    ExtrapolationSync();
}
