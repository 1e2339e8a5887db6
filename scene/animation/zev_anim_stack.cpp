/*
 * Gives an animation stack its description and its local and reference time spans, each span
 * stored as separate start and stop properties that the getters join and the setters split.
 * ConstructProperties must run first, because the other span methods and Reset work on those
 * properties. Destruct also keeps the scene's current-stack pointer from outliving the stack.
 */
#include "scene/animation/zev_anim_stack.h"

#include "scene/model/zev_class_property.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

using Type = ZevBuiltInDataType;

void ZevAnimStack::ConstructProperties(bool force)
{
    ZevCollection::ConstructProperties(force);
    const ZevTime zero;
    Description = ZevInitClassProperty(*this, Type::KString, "Description", force, ZevString());
    LocalStart = ZevInitClassProperty(*this, Type::Time, "LocalStart", force, zero);
    LocalStop = ZevInitClassProperty(*this, Type::Time, "LocalStop", force, zero);
    ReferenceStart = ZevInitClassProperty(*this, Type::Time, "ReferenceStart", force, zero);
    ReferenceStop = ZevInitClassProperty(*this, Type::Time, "ReferenceStop", force, zero);
}

void ZevAnimStack::Destruct(bool recursive)
{
    ZevObject* document = GetScene();
    // This has to happen before the base class destructs the object, while the stack can still
    // find its scene. Another stack that is current stays current.
    if (document && document->GetClassId().Is(ZevScene::ClassId)) {
        ZevScene* scene = static_cast<ZevScene*>(document);
        if (scene->PeekCurrentAnimationStack() == this)
            scene->SetCurrentAnimationStack(nullptr);
    }
    ZevCollection::Destruct(recursive);
}

ZevTimeSpan ZevAnimStack::GetLocalTimeSpan() const { return ZevTimeSpan(LocalStart.Get(), LocalStop.Get()); }

void ZevAnimStack::SetLocalTimeSpan(const ZevTimeSpan& span)
{
    LocalStart.Set(span.GetStart());
    LocalStop.Set(span.GetStop());
}

ZevTimeSpan ZevAnimStack::GetReferenceTimeSpan() const
{
    return ZevTimeSpan(ReferenceStart.Get(), ReferenceStop.Get());
}

void ZevAnimStack::SetReferenceTimeSpan(const ZevTimeSpan& span)
{
    ReferenceStart.Set(span.GetStart());
    ReferenceStop.Set(span.GetStop());
}

void ZevAnimStack::Reset(const ZevTakeInfo* take)
{
    Description.Set(take ? take->mDescription : ZevString());
    // Both spans are cleared first, so without a take no earlier times remain.
    SetLocalTimeSpan(ZevTimeSpan());
    SetReferenceTimeSpan(ZevTimeSpan());
    if (take) {
        SetLocalTimeSpan(take->mLocalTimeSpan);
        SetReferenceTimeSpan(take->mReferenceTimeSpan);
    }
}
