/*
 * Translates what a mesh's material element says into material numbers of one node. The
 * constructor does the lookup once, turning each entry of the element's own array into a number.
 * The queries then narrow step by step: OfPolygon picks an entry by mapping, OfEntry turns it into
 * an index value, and OfIndexValue gives the number or -1.
 */
#include "scene/geometry/zev_polygon_materials.h"

#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"

#include <unordered_map>

using LE = ZevLayerElement;

namespace {

// The first number of each material of a node. Most nodes hold a few
// materials, looked through in order; a long list is hashed.
class MaterialNumbers {
public:
    MaterialNumbers(const ZevNode& node, int count) : mCount(count)
    {
        if (count <= kWalked) {
            for (int m = 0; m < count; ++m)
                mShort[m] = node.GetMaterial(m);
            return;
        }
        // Runs backwards so that the lowest number is written last and wins: a material held at 3
        // and 9 ends as 3, as the short walk also finds.
        for (int m = count - 1; m >= 0; --m) {
            if (const void* material = node.GetMaterial(m))
                mFirst[material] = m;
        }
    }

    // -1 for one the node does not hold.
    int Of(const void* material) const
    {
        if (!material)
            return -1;
        if (mCount > kWalked) {
            const auto found = mFirst.find(material);
            return found != mFirst.end() ? found->second : -1;
        }
        for (int m = 0; m < mCount; ++m) {
            if (mShort[m] == material)
                return m;
        }
        return -1;
    }

private:
    // Both the size of the short array and the switch between the two lookups, so constructor and
    // Of must test the same limit.
    static constexpr int kWalked = 16;
    int mCount;
    const void* mShort[kWalked] = {};
    std::unordered_map<const void*, int> mFirst;
};

} // namespace

ZevPolygonMaterials::ZevPolygonMaterials(ZevLayerElementMaterial* element, ZevNode& node)
    : mElement(element), mMaterialCount(node.GetMaterialCount())
{
    if (!element)
        return;
    mMapping = element->GetMappingMode();
    mReference = element->GetReferenceMode();
    // Index values are already node numbers here, so the translation table stays empty.
    if (mReference == LE::Index)
        return;
    // The array mirrors the first node holding the geometry: the numbers
    // there are those of every node that shares it.
    ZevLayerContainer* owner = element->GetOwner();
    const ZevNode* first = owner ? owner->GetNode(0) : nullptr;
    const ZevNode& mirrored = first ? *first : node;
    const MaterialNumbers numberOf(mirrored, &mirrored == &node ? mMaterialCount : mirrored.GetMaterialCount());
    auto& direct = element->GetDirectArray();
    // Reading an empty array fills it from the node.
    const bool locked = direct.ReadLock() > 0;
    const int entries = direct.GetCount();
    for (int d = 0; d < entries; ++d) {
        // A material that is not held still adds its -1, which keeps the positions in step with
        // the element's array.
        mOfDirect.Add(numberOf.Of(direct.GetAt(d)));
    }
    // Released only when the lock was obtained.
    if (locked)
        direct.ReadUnlock();
}

// With node materials A, B and an element array B, A, the table is 1, 0, so index value 0 gives
// material 1.
int ZevPolygonMaterials::OfIndexValue(int value) const
{
    if (!mElement)
        return -1;
    int number = value;
    if (mReference != LE::Index)
        number = value >= 0 && value < mOfDirect.GetCount() ? mOfDirect[value] : -1;
    // The table's numbers come from the first node holding the geometry, which may have more
    // materials than this one, so they are checked against this node's count.
    return number >= 0 && number < mMaterialCount ? number : -1;
}

// A table of 0, 1 passes and 1, 0 does not; a -1 entry fails too. An empty table passes.
bool ZevPolygonMaterials::KeepsNodeNumbers() const
{
    for (int d = 0; d < mOfDirect.GetCount(); ++d) {
        if (mOfDirect[d] != d)
            return false;
    }
    return true;
}

int ZevPolygonMaterials::OfEntry(int entry) const
{
    if (!mElement || entry < 0)
        return -1;
    // A direct element has no index step: the entry is itself the position in its array.
    if (mReference == LE::Direct)
        return OfIndexValue(entry);
    ZevLayerElementArrayTemplate<int>* indices = mElement->IndexArrayOrNull();
    if (!indices || entry >= indices->GetCount())
        return -1;
    return OfIndexValue(indices->GetAt(entry));
}

int ZevPolygonMaterials::OfAllSame() const
{
    const int named = OfEntry(0);
    // Without materials the fallback comes out as 0 - 1, which is the usual -1 for none.
    return named >= 0 ? named : mMaterialCount - 1;
}

int ZevPolygonMaterials::OfPolygon(const ZevMesh& mesh, int polygon) const
{
    switch (mMapping) {
    case LE::AllSame: return OfAllSame();
    case LE::ByPolygon: return OfEntry(polygon);
    case LE::ByControlPoint:
        // A polygon without corners has no first control point to ask for, hence the size test.
        return mesh.GetPolygonSize(polygon) > 0 ? OfEntry(mesh.GetPolygonVertex(polygon, 0)) : -1;
    default: return -1;
    }
}
