/*
 * Holds one animation key as a time, a value, a flags word and four data words. The flags also
 * decide how the data words are read: a TCB key keeps tension, continuity and bias there as whole
 * floats, while other keys keep two floats followed by packed weights and velocities. Set and
 * SetTCB turn the key into one particular kind, and the narrower setters replace only their own
 * bits. The functions at the end pair ZevMalloc with ZevFree for the object's whole life.
 */
#include "scene/animation/zev_anim_curve_key_impl.h"

#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <new>

using Flag = KFCurveKeyFlag;

ZevAnimCurveKeyImpl::ZevAnimCurveKeyImpl() { KFCurveSetDefaultWords(mData.flags, mData.data); }

bool ZevAnimCurveKeyImpl::IsTCB() const { return (mData.flags & Flag::TangentModeMask) == Flag::TangeantTCB; }

// Has to run before the flags become cubic; afterwards the test would see a cubic key and skip the
// reset.
void ZevAnimCurveKeyImpl::ResetIfNotCubic()
{
    if ((mData.flags & Flag::InterpolationMask) != Flag::Cubic)
        KFCurveNotCubicReset(mData.flags, mData.data);
}

void ZevAnimCurveKeyImpl::Assign(const ZevAnimCurveKeyInterface& other)
{
    SetTime(other.GetTime());
    // Flags and data words are reachable only in this class, so another implementation hands over
    // just its time.
    const auto* impl = dynamic_cast<const ZevAnimCurveKeyImpl*>(&other);
    if (!impl)
        return;
    mData.value = impl->mData.value;
    mData.flags = impl->mData.flags;
    std::copy(impl->mData.data, impl->mData.data + 4, mData.data);
}

void ZevAnimCurveKeyImpl::Set(ZevTime time, float value)
{
    // Read before the flags are rewritten: a key that was already cubic keeps its velocity bits,
    // any other loses them.
    const bool wasCubic = (mData.flags & Flag::InterpolationMask) == Flag::Cubic;
    mData.time = time;
    mData.value = value;
    uint32_t flags = mData.flags;
    flags = (flags & ~Flag::InterpolationMask) | Flag::Cubic;
    flags = (flags & ~Flag::TangentModeOverridesMask) | Flag::TangeantAuto | Flag::GenericTimeIndependent;
    flags &= ~(Flag::WeightedMask | Flag::TangentVisibilityMask);
    if (!wasCubic)
        flags &= ~Flag::VelocityMask;
    mData.flags = flags;
    // Both slopes start at zero, and the two default weights share one word.
    mData.data[0] = KFCurveFloatWord(0.0f);
    mData.data[1] = KFCurveFloatWord(0.0f);
    mData.data[2] = KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight);
    mData.data[3] = 0;
}

void ZevAnimCurveKeyImpl::SetTCB(ZevTime time, float value, float tension, float continuity, float bias)
{
    mData.time = time;
    mData.value = value;
    // Comes before the TCB words are stored, since the reset works on the same data words, and
    // before Cubic is set below.
    ResetIfNotCubic();
    // IsTCB compares the whole tangent mode field, so an auto or user bit left beside TangeantTCB
    // would make it answer false.
    mData.flags &= ~(Flag::Constant | Flag::Linear | Flag::TangeantAuto | Flag::TangeantUser | Flag::GenericBreak |
                     Flag::GenericClamp | Flag::GenericTimeIndependent | 0x4000u | Flag::TangentVisibilityMask);
    mData.flags |= Flag::Cubic | Flag::TangeantTCB;
    mData.data[0] = KFCurveFloatWord(tension);
    mData.data[1] = KFCurveFloatWord(continuity);
    mData.data[2] = KFCurveFloatWord(bias);
}

void ZevAnimCurveKeyImpl::SetInterpolation(uint32_t type)
{
    // A key that is already cubic keeps its data words; only a change from another interpolation
    // resets them.
    if ((type & Flag::InterpolationMask) == Flag::Cubic)
        ResetIfNotCubic();
    mData.flags = (mData.flags & ~Flag::InterpolationMask) | (type & Flag::InterpolationMask);
}

uint32_t ZevAnimCurveKeyImpl::GetTangentMode(bool includeOverrides) const
{
    return mData.flags & (includeOverrides ? Flag::TangentModeOverridesMask : Flag::TangentModeMask);
}

void ZevAnimCurveKeyImpl::SetTangentMode(uint32_t mode, bool)
{
    // The data words are not converted, so a switch to or from TCB changes how GetDataFloat reads
    // them.
    mData.flags = (mData.flags & ~Flag::TangentModeOverridesMask) | (mode & Flag::TangentModeOverridesMask);
}

void ZevAnimCurveKeyImpl::SetTangentWeightMode(uint32_t mode, uint32_t mask)
{
    // The mask selects which weight bits may change. With two bits selected and only one present
    // in mode, that one is set and the other cleared; unselected bits stay.
    const uint32_t bits = mask & Flag::WeightedMask;
    mData.flags = (mData.flags & ~bits) | (mode & bits);
}

void ZevAnimCurveKeyImpl::SetTangentVelocityMode(uint32_t mode, uint32_t mask)
{
    const uint32_t bits = mask & Flag::VelocityMask;
    mData.flags = (mData.flags & ~bits) | (mode & bits);
}

void ZevAnimCurveKeyImpl::SetTangentWeightAndAdjustTangent(int index, double weight)
{
    if (index != 2 && index != 3)
        return;
    KFCurveAdjustWeight(mData.data, index, weight);
}

void ZevAnimCurveKeyImpl::SetConstantMode(uint32_t mode)
{
    mData.flags = (mData.flags & ~Flag::ConstantNext) | (mode & Flag::ConstantNext);
}

float ZevAnimCurveKeyImpl::GetDataFloat(int index) const
{
    if (index < 0 || index > 5)
        return 0.0f;
    // Index 2 of a TCB key is the bias, a whole float; on any other key it is a packed weight that
    // must be decoded.
    if (index < 2 || (IsTCB() && index < 4))
        return KFCurveWordFloat(mData.data[index]);
    return KFCurveDecodeHalf(KFCurveGetHalfColumn(mData.data, index));
}

void ZevAnimCurveKeyImpl::SetDataFloat(int index, float value)
{
    if (index < 0 || index > 5)
        return;
    // Follows the layout GetDataFloat reads, so the tangent mode has to be set first: index 2
    // written before the key is TCB is stored as an encoded weight, not as a float.
    if (index < 2 || (IsTCB() && index < 4))
        mData.data[index] = KFCurveFloatWord(value);
    else if (index < 4)
        KFCurveSetHalfColumn(mData.data, index, KFCurveEncodeWeight(value));
    else
        KFCurveSetHalfColumn(mData.data, index, KFCurveEncodeVelocity(value));
}

void ZevAnimCurveKeyImpl::SetTangentVisibility(uint32_t visibility)
{
    mData.flags = (mData.flags & ~Flag::TangentVisibilityMask) | (visibility & Flag::TangentVisibilityMask);
}

void ZevAnimCurveKeyImpl::SetBreak(bool isBreak)
{
    if (isBreak)
        mData.flags |= Flag::GenericBreak;
    else
        mData.flags &= ~Flag::GenericBreak;
}

ZevAnimCurveKeyImpl* ZevAnimCurveKeyImplCreate()
{
    void* block = ZevMalloc(sizeof(ZevAnimCurveKeyImpl));
    return block ? new (block) ZevAnimCurveKeyImpl() : nullptr;
}

ZevAnimCurveKeyImpl* ZevAnimCurveKeyImplClone(const ZevAnimCurveKeyImpl* key)
{
    // A null key gives a default key, not null; null comes back only when the allocation fails.
    ZevAnimCurveKeyImpl* copy = ZevAnimCurveKeyImplCreate();
    if (copy && key)
        copy->GetKeyData() = key->GetKeyData();
    return copy;
}

void ZevAnimCurveKeyImplDestroy(ZevAnimCurveKeyImpl* key)
{
    if (!key)
        return;
    // Placement new built the object in a ZevMalloc block, so the destructor is called by hand and
    // delete must not be used.
    key->~ZevAnimCurveKeyImpl();
    ZevFree(key);
}
