#pragma once

// Animation stacks (takes) and the layers they blend. A stack's members
// are its layers in connection order; layer 0 is the base layer.

#include "scene/animation/zev_anim_layer.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_span.h"
#include "scene/model/zev_collection.h"

class ZevAnimEvaluator;
class ZevTakeInfo;

class ZevAnimStack : public ZevRegisteredClass<ZevAnimStack, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    // Leaves the scene without a current stack when this was it.
    void Destruct(bool recursive) override;

    ZevTimeSpan GetLocalTimeSpan() const;
    void SetLocalTimeSpan(const ZevTimeSpan& span);
    ZevTimeSpan GetReferenceTimeSpan() const;
    void SetReferenceTimeSpan(const ZevTimeSpan& span);
    // Description and both spans from the take; without one, empty and 0.
    void Reset(const ZevTakeInfo* take = nullptr);
    // Samples every property animated beyond the base layer through the
    // evaluator at start, start + period ... (the last at or just past
    // stop) into a new base-layer curve node, then destroys the other
    // layers. False, nothing changed, with one layer, no evaluator, no
    // scene, a period of zero or less, or no curve node to bake.
    bool BakeLayers(ZevAnimEvaluator* evaluator, ZevTime start, ZevTime stop, ZevTime period);

    ZevTypedProperty<ZevString> Description;
    ZevTypedProperty<ZevTime> LocalStart;
    ZevTypedProperty<ZevTime> LocalStop;
    ZevTypedProperty<ZevTime> ReferenceStart;
    ZevTypedProperty<ZevTime> ReferenceStop;
};
