#pragma once

// User data: named columns of one value type each. The direct array holds
// one owned value array per column (Bool, Integer, Float and Number columns;
// other columns get none).

#include "scene/core/zev_array.h"
#include "scene/geometry/zev_layer_element.h"

class ZevLayerElementUserData : public ZevLayerElementTemplate<void*> {
public:
    static ZevLayerElementUserData* Create(ZevLayerContainer* owner, const char* name, int id,
                                           const ZevArray<ZevDataType>& dataTypes,
                                           const ZevArray<const char*>& dataNames);
    // A copy of the other element's columns, values and modes.
    static ZevLayerElementUserData* Create(ZevLayerContainer* owner, const ZevLayerElementUserData* other);

    ~ZevLayerElementUserData() override { Clear(); }
    // Copies go through Create(owner, other).
    ZevLayerElementUserData& operator=(const ZevLayerElementUserData&) = delete;

    // Columns and names gone, both arrays emptied.
    bool Clear() override;
    int MemorySize() const override;
    // Column arrays are owned pointers that a stream cannot bring back, so
    // user data is never read from one.
    bool ContentReadFrom(ZevStream&) override { return false; }

    int GetId() const { return mId; }
    int GetColumnCount() const { return mDataTypes.GetCount(); }
    // The invalid data type outside the columns.
    ZevDataType GetColumnDataType(int column) const;
    // The element's own data type without a column.
    using ZevLayerElement::GetDataType;
    ZevDataType GetDataType(int column) const { return GetColumnDataType(column); }
    // Every Bool, Integer, Float and Number column resized to n values (new
    // ones zero); other columns are left alone. Answers the column count.
    int ResizeAllDirectArrays(int n);
    // Null outside the columns.
    const char* GetColumnName(int column) const;
    // The column's value array; null outside the columns or for a column
    // without values.
    ZevLayerElementArray* GetColumnArray(int column);
    // The number of values of a Bool, Integer, Float or Number column; -1
    // outside the columns, for other types, or when the array is missing.
    int GetArrayCount(int column);

private:
    void SetColumns(int id, const ZevArray<ZevDataType>& dataTypes, const ZevArray<const char*>& dataNames);
    void AllocateColumns();
    void CopyFrom(const ZevLayerElementUserData& other);

    int mId = 0;
    ZevArray<ZevDataType> mDataTypes;
    ZevArray<ZevString*> mDataNames;
};
