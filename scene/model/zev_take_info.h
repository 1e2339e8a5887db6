#pragma once

// One take (animation clip) as a file presents it: names, description,
// selection, time spans, import offset and the animation layers it holds.
// A plain value with deep-copy semantics.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_span.h"

struct ZevTakeLayerInfo {
    ZevString name;
    int id = 0;
};

class ZevTakeInfo {
public:
    ZevTakeInfo() = default;
    ZevTakeInfo(const ZevTakeInfo& other);
    ZevTakeInfo& operator=(const ZevTakeInfo& other);
    virtual ~ZevTakeInfo();

    // Records owned by the list; the list holds them in file order.
    int AddLayerInfo(const char* name, int id);
    void ClearLayerInfos();

    ZevString mName;
    ZevString mImportName;
    ZevString mDescription;
    bool mSelect = true;
    ZevTimeSpan mLocalTimeSpan;
    ZevTimeSpan mReferenceTimeSpan;
    ZevTime mImportOffset;
    int mImportOffsetType = 1;
    ZevArray<ZevTakeLayerInfo*> mLayerInfoList;
    int mCurrentLayer = -1;

private:
    void CopyLayerInfos(const ZevTakeInfo& other);
};
