#pragma once

// The shape animation of a geometry in the form older files keep it: per
// take, one curve-node channel per animated target shape, named after the
// shape. A geometry holds the channels it built while a write runs; they
// are copies, so the scene's own curves are never touched.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class KFCurveNode;

class ZevLegacyShapeChannels {
public:
    ZevLegacyShapeChannels() = default;
    ~ZevLegacyShapeChannels() { Clear(); }
    ZevLegacyShapeChannels(const ZevLegacyShapeChannels&) = delete;
    ZevLegacyShapeChannels& operator=(const ZevLegacyShapeChannels&) = delete;

    // Takes the channel over.
    void Add(const char* takeName, KFCurveNode* channel);
    // Destroys the take's channels.
    void Release(const char* takeName);
    // Destroys every channel.
    void Clear();
    int GetCount(const char* takeName) const;
    // The take's index-th channel, or null.
    KFCurveNode* Get(const char* takeName, int index) const;

private:
    struct Entry {
        ZevString take;
        KFCurveNode* channel;
    };
    static void DestroyEntry(Entry* entry);

    ZevArray<Entry*> mEntries;
};
