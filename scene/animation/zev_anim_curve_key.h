#pragma once

// Key handles of the animation-curve interface: a time and a key object
// obtained from the registered create hook, released through the destroy
// hook when the handle goes.

#include "scene/core/zev_time.h"

class ZevAnimCurveKeyImpl;

class ZevAnimCurveKeyBase {
public:
    explicit ZevAnimCurveKeyBase(ZevTime time = ZevTime()) : mTime(time) {}
    virtual ~ZevAnimCurveKeyBase() = default;
    virtual ZevTime GetTime() const { return mTime; }
    virtual void SetTime(ZevTime time) { mTime = time; }

protected:
    ZevTime mTime;
};

class ZevAnimCurveKey : public ZevAnimCurveKeyBase {
public:
    // The key object is null when no create hook is installed or it fails.
    explicit ZevAnimCurveKey(ZevTime time = ZevTime());
    ZevAnimCurveKey(ZevTime time, float value);
    // Takes ownership of a key object from the create hook.
    explicit ZevAnimCurveKey(ZevAnimCurveKeyImpl* impl);
    ZevAnimCurveKey(const ZevAnimCurveKey& other);
    ZevAnimCurveKey& operator=(const ZevAnimCurveKey& other);
    ~ZevAnimCurveKey() override;

    ZevTime GetTime() const override;
    void SetTime(ZevTime time) override;

    ZevAnimCurveKeyImpl* GetImpl() const { return mImpl; }

private:
    void Release();

    ZevAnimCurveKeyImpl* mImpl = nullptr;
};
