#pragma once

// The extrapolation settings every animation curve keeps: how it continues
// before its first and after its last key, and how often it repeats. The
// concrete curve copies them into its key storage whenever one changes.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

#include <cstdint>

class ZevAnimCurveBase : public ZevRegisteredClass<ZevAnimCurveBase, ZevObject> {
public:
    // Types 1 to 5: constant, repetition, mirror repetition, keep slope,
    // relative repetition.
    enum { eConstant = 1, eRepetition = 2, eMirrorRepetition = 3, eKeepSlope = 4, eRelativeRepetition = 5 };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    // Both types constant, both counts 0.
    void Construct(const ZevObject* cloneSource) override;

    // Each setter stores its value and then synchronises.
    void SetPreExtrapolationType(int32_t type);
    void SetPreRepetitionCount(int32_t count);
    void SetPostExtrapolationType(int32_t type);
    void SetPostRepetitionCount(int32_t count);
    int32_t GetPreExtrapolationType() const { return mPreExtrapolation; }
    int32_t GetPreRepetitionCount() const { return mPreRepetition; }
    int32_t GetPostExtrapolationType() const { return mPostExtrapolation; }
    int32_t GetPostRepetitionCount() const { return mPostRepetition; }

    // Copies the four settings into the key storage of the concrete curve
    // and tells of the change; the base has no storage.
    virtual void ExtrapolationSync() {}
    void SyncExtrapolation() { ExtrapolationSync(); }

private:
    int32_t mPreExtrapolation = eConstant;
    int32_t mPreRepetition = 0;
    int32_t mPostExtrapolation = eConstant;
    int32_t mPostRepetition = 0;
};
