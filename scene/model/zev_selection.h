#pragma once

// Named selections: a selection set's members are objects selected whole
// or selection nodes, each pointing at one object and listing the selected
// vertex, edge and polygon indices of it.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_collection.h"

class ZevSelectionSet : public ZevRegisteredClass<ZevSelectionSet, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;

    // For a selection node, or an object a selection node selects: the
    // destination takes exactly that node's indices; left as it was when
    // no node selects the object.
    void CopyVertexIndices(ZevObject* object, ZevArray<int>& indices) const;
    void CopyEdgeIndices(ZevObject* object, ZevArray<int>& indices) const;
    void CopyPolygonIndices(ZevObject* object, ZevArray<int>& indices) const;
    // Members in order: selection nodes to the first list, the rest to the
    // second.
    void SplitMembers(ZevArray<ZevObject*>& nodes, ZevArray<ZevObject*>& objects) const;

    ZevTypedProperty<ZevString> SelectionSetAnnotation;

private:
    void CopyIndices(ZevObject* object, int list, ZevArray<int>& indices) const;
};

class ZevSelectionNode : public ZevRegisteredClass<ZevSelectionNode, ZevObject> {
public:
    enum IndexList { eVertexIndices, eEdgeIndices, ePolygonIndices, kIndexListCount };

    using ZevRegisteredClass::ZevRegisteredClass;

    void Construct(const ZevObject* cloneSource) override;
    // Leaves every selection set once the selected object lets go of it.
    bool ConnectNotify(const ZevConnectEvent& event) override;

    // The object becomes the only source.
    bool ConnectSelected(ZevObject* object);
    ZevObject* GetSelected() const { return GetRootProperty().GetSrcObject(0); }
    bool HasSelected() const { return GetRootProperty().GetSrcObjectCount() > 0; }

    ZevArray<int>& GetIndices(IndexList list) { return *mIndexLists[list]; }
    const ZevArray<int>& GetIndices(IndexList list) const { return *mIndexLists[list]; }

    // The object is in the set as a whole.
    bool mIsTheNodeInSet = false;
    ZevArray<int> mVertexIndexArray;
    ZevArray<int> mEdgeIndexArray;
    ZevArray<int> mPolygonIndexArray;

private:
    ZevArray<int>* mIndexLists[kIndexListCount] = {&mVertexIndexArray, &mEdgeIndexArray, &mPolygonIndexArray};
};
