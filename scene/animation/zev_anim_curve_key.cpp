/*
 * Implements key handles that own at most one key object and reach its creation, copying and
 * destruction only through the registered hooks. A handle without an object still carries a time
 * in mTime, so every method has to allow for a null mImpl.
 */
#include "scene/animation/zev_anim_curve_key.h"

#include "scene/animation/zev_anim_curve_key_impl.h"
#include "scene/animation/zev_curve_key_hooks.h"

namespace {

ZevAnimCurveKeyImpl* NewKeyObject()
{
    ZevCurveKeyHooks::CreateHook create = ZevCurveKeyHooks::GetCreate();
    return create ? create() : nullptr;
}

ZevAnimCurveKeyImpl* CopyKeyObject(const ZevAnimCurveKeyImpl* source)
{
    if (!source)
        return nullptr;
    ZevCurveKeyHooks::CopyHook copy = ZevCurveKeyHooks::GetCopy();
    return copy ? copy(source) : nullptr;
}

} // namespace

ZevAnimCurveKey::ZevAnimCurveKey(ZevTime time) : ZevAnimCurveKeyBase(time), mImpl(NewKeyObject())
{
    if (mImpl)
        mImpl->SetTime(time);
}

// The delegated constructor obtains the object; without one the value is dropped and only the time
// is kept.
ZevAnimCurveKey::ZevAnimCurveKey(ZevTime time, float value) : ZevAnimCurveKey(time)
{
    if (mImpl)
        mImpl->Set(time, value);
}

ZevAnimCurveKey::ZevAnimCurveKey(ZevAnimCurveKeyImpl* impl)
    : ZevAnimCurveKeyBase(impl ? impl->GetTime() : ZevTime()), mImpl(impl)
{
}

ZevAnimCurveKey::ZevAnimCurveKey(const ZevAnimCurveKey& other)
    : ZevAnimCurveKeyBase(other.mTime), mImpl(CopyKeyObject(other.mImpl))
{
}

ZevAnimCurveKey& ZevAnimCurveKey::operator=(const ZevAnimCurveKey& other)
{
    if (this == &other)
        return *this;
    // Copied before the old object is released, so a copy hook that throws leaves this handle
    // unchanged. A null copy still brings the time across.
    ZevAnimCurveKeyImpl* copy = CopyKeyObject(other.mImpl);
    Release();
    mImpl = copy;
    mTime = other.mTime;
    return *this;
}

ZevAnimCurveKey::~ZevAnimCurveKey() { Release(); }

void ZevAnimCurveKey::Release()
{
    if (!mImpl)
        return;
    ZevCurveKeyHooks::DestroyHook destroy = ZevCurveKeyHooks::GetDestroy();
    if (destroy)
        destroy(mImpl);
    mImpl = nullptr;
}

// The object's time wins over mTime, since a caller can change it directly through GetImpl.
ZevTime ZevAnimCurveKey::GetTime() const { return mImpl ? mImpl->GetTime() : mTime; }

void ZevAnimCurveKey::SetTime(ZevTime time)
{
    mTime = time;
    if (mImpl)
        mImpl->SetTime(time);
}
