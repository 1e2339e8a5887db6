#pragma once

// Per-direction state the motion-capture readers and writers share through
// the IO settings: the time mode (0: the custom rate held by the
// direction's "MotionFrameRate" option) and the skeleton document they hand
// over from a skeleton file to its motion file.

#include "scene/core/zev_time.h"

#include <cstdint>

class ZevIOSettings;

// A document a direction record can hold; the record frees it through its
// own destroy-and-free, whatever allocator made it.
class ZevIOHeldDocument {
public:
    virtual ~ZevIOHeldDocument() = default;
    virtual void DestroyAndFree() = 0;
};

struct ZevIODirectionInfo {
    // The global time mode, its rate written to the rate option; a held
    // document is freed unless the owned option says false.
    void Reset(uint32_t direction);
    // A nonzero mode wins; else a nonzero rate picks the standard mode
    // within 0.001 of it (0 when none) and is stored as the rate; else the
    // global mode.
    void SetTimeMode(uint32_t mode, double customRate);
    // One frame of the mode, or 1 / rate seconds for a custom rate. A rate
    // option that is missing or not positive gives the global mode's frame.
    ZevTime GetFramePeriod(ZevTime& period) const;
    // A document held before is not freed here.
    void SetAsfScene(ZevIOHeldDocument* document, bool owned);
    // Frees the held document unless the owned option says false; the
    // settings call it when they are destroyed, so nothing owned outlives them.
    void ReleaseOwnedDocument();

    const char* RateOptionPath() const;
    const char* OwnedOptionPath() const;

    uint32_t timeMode = 0;
    ZevIOHeldDocument* asfDocument = nullptr;
    uint32_t direction = 0;
    ZevIOSettings* owner = nullptr;
};
