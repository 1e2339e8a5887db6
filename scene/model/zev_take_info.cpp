/*
 * Gives each take its own layer records, so copies can be changed and destroyed independently. The
 * list holds raw pointers that the take owns; copying rebuilds the records one by one, and
 * clearing or destruction frees them.
 */
#include "scene/model/zev_take_info.h"

#include "scene/core/zev_alloc.h"

#include <new>

ZevTakeInfo::ZevTakeInfo(const ZevTakeInfo& other)
    : mName(other.mName), mImportName(other.mImportName), mDescription(other.mDescription), mSelect(other.mSelect),
      mLocalTimeSpan(other.mLocalTimeSpan), mReferenceTimeSpan(other.mReferenceTimeSpan),
      mImportOffset(other.mImportOffset), mImportOffsetType(other.mImportOffsetType)
{
    CopyLayerInfos(other);
}

ZevTakeInfo& ZevTakeInfo::operator=(const ZevTakeInfo& other)
{
    // Without this check, CopyLayerInfos would clear the very list it is about to read.
    if (this == &other)
        return *this;
    mName = other.mName;
    mImportName = other.mImportName;
    mDescription = other.mDescription;
    mSelect = other.mSelect;
    mLocalTimeSpan = other.mLocalTimeSpan;
    mReferenceTimeSpan = other.mReferenceTimeSpan;
    mImportOffset = other.mImportOffset;
    mImportOffsetType = other.mImportOffsetType;
    CopyLayerInfos(other);
    return *this;
}

ZevTakeInfo::~ZevTakeInfo() { ClearLayerInfos(); }

// Returns the record's position, or a negative number on failure. A null name is stored as empty.
int ZevTakeInfo::AddLayerInfo(const char* name, int id)
{
    void* block = ZevMalloc(sizeof(ZevTakeLayerInfo));
    if (!block)
        return -1;
    ZevTakeLayerInfo* info = new (block) ZevTakeLayerInfo();
    info->name = name ? name : "";
    info->id = id;
    const int position = mLayerInfoList.Add(info);
    if (position < 0) {
        // The list did not take the record, so it is destroyed here or it would leak.
        info->~ZevTakeLayerInfo();
        ZevFree(info);
    }
    return position;
}

void ZevTakeInfo::ClearLayerInfos()
{
    for (ZevTakeLayerInfo* info : mLayerInfoList) {
        // Undoes placement new on a ZevMalloc block: destructor first, then ZevFree; plain delete
        // would not match.
        info->~ZevTakeLayerInfo();
        ZevFree(info);
    }
    mLayerInfoList.Clear();
}

void ZevTakeInfo::CopyLayerInfos(const ZevTakeInfo& other)
{
    ClearLayerInfos();
    for (const ZevTakeLayerInfo* info : other.mLayerInfoList)
        AddLayerInfo(info->name.Buffer(), info->id);
    // The index carries over because the records were added in the same order.
    mCurrentLayer = other.mCurrentLayer;
}
