/*
 * Renames target shapes and their curve nodes to the forms a file uses, and puts the names back
 * afterwards. Shapes are addressed by one flat index across the blend shapes and their channels,
 * which FindShapeAt resolves. Converting a shape saves three names per index in mShapeNames: its
 * own, the file's, and the curve's. Reverting reads the first and third of these, so it needs a
 * conversion before it. The rest creates shape-named properties and moves curves from older
 * property names onto the current ones.
 */
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/model/zev_node.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char kShapeSuffix[] = " (Shape)";

// Turns a zero-based index into a one-based number, so index 0 with "Shape %02d" gives "Shape 01".
// The two digits are a minimum: index 99 gives "Shape 100".
ZevString FormatNumbered(const char* format, int index)
{
    char text[64];
    std::snprintf(text, sizeof text, format, index + 1);
    return ZevString(text);
}

// The property's curve node in the layer, never created.
ZevAnimCurveNode* FindCurveNode(const ZevProperty& property, ZevAnimLayer* layer)
{
    return layer ? ZevProperty(property).GetCurveNode(layer, false) : nullptr;
}

// The string lives in ZevMalloc storage, so releasing it takes an explicit destructor call and
// ZevFree.
ZevString* NewName(const char* text)
{
    return new (ZevMalloc(sizeof(ZevString))) ZevString(text);
}

} // namespace

ZevString ZevGeometry::FormatShapeCurveName(int index)
{
    return index < 0 ? ZevString("") : FormatNumbered("Shape %02d (Shape)", index);
}

// Trims trailing white space, then adds the suffix unless it is already there. "Smile " becomes
// "Smile (Shape)", and "Smile (Shape) " becomes "Smile (Shape)" without a second suffix. Null
// gives the bare suffix.
ZevString ZevGeometry::AppendShapeSuffix(const char* name)
{
    size_t length = name ? std::strlen(name) : 0;
    // The cast matters because isspace is undefined for negative values, which plain char can
    // yield for bytes above 127.
    while (length > 0 && std::isspace(static_cast<unsigned char>(name[length - 1])))
        --length;
    ZevString text;
    for (size_t i = 0; i < length; ++i)
        text += name[i];
    const size_t suffixLength = sizeof kShapeSuffix - 1;
    if (length < suffixLength || std::memcmp(name + length - suffixLength, kShapeSuffix, suffixLength) != 0)
        text += kShapeSuffix;
    return text;
}

// Walks the shapes in the same order as GetShapeCount, with first holding the flat index at which
// the current channel starts. With channels of 2 and 3 shapes, index 3 falls in the second channel
// (first is 2) and gives its shape 1. An index outside the total gives null.
ZevShape* ZevGeometry::FindShapeAt(int index) const
{
    int first = 0;
    const int blendShapes = GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        const auto* blendShape = static_cast<const ZevBlendShape*>(GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
            const ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            const int count = channel->GetTargetShapeCount();
            if (index >= first && index < first + count)
                return channel->GetTargetShape(index - first);
            first += count;
        }
    }
    return nullptr;
}

// Prefers a geometry property named after the shape and falls back to the channel's DeformPercent.
// False means there is no such shape or neither property is valid, and shape may then still be
// set.
bool ZevGeometry::FindShapeAndProperty(int index, ZevShape*& shape, ZevProperty& property) const
{
    shape = FindShapeAt(index);
    if (!shape)
        return false;
    property = FindProperty(shape->GetName(), true);
    if (!property.IsValid()) {
        if (ZevBlendShapeChannel* channel = shape->GetBlendShapeChannel())
            property = channel->DeformPercent;
    }
    return property.IsValid();
}

// Finds the first stack whose name equals the take name byte for byte and returns its first layer;
// further layers are not looked at. Null results when the geometry has no node or the node no
// scene.
ZevAnimLayer* ZevGeometry::FindTakeLayer(const char* takeName) const
{
    ZevNode* node = GetNode(0);
    ZevObject* scene = node ? node->GetScene() : nullptr;
    if (!scene || !takeName)
        return nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i) {
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(i);
        if (std::strcmp(stack->GetName(), takeName) == 0)
            return stack->GetSrcObject<ZevAnimLayer>(0);
    }
    return nullptr;
}

void ZevGeometry::ConvertShapeNamesForFile(const char* takeName)
{
    if (!GetNode(0))
        return;
    const int count = GetShapeCount();
    // Ascending order matters, because new names are appended to mShapeNames and are later read
    // back by shape index.
    for (int i = 0; i < count; ++i)
        ConvertShapeNameForFile(takeName, i);
}

void ZevGeometry::ConvertShapeNameForFile(const char* takeName, int index)
{
    if (!takeName || !*takeName)
        return;
    ZevShape* shape = nullptr;
    ZevProperty property;
    if (!FindShapeAndProperty(index, shape, property))
        return;
    // Copied because the shape is renamed below while the old name is still needed for the curve
    // node. On a mesh, "Smile" gives "Smile", "Smile" and "Smile (Shape)". On other geometry at
    // index 0 it gives "Smile", "Shape 01" and "Shape 01 (Shape)".
    const ZevString name(shape->GetName());
    const bool mesh = GetAttributeType() == eMesh;
    const ZevString fileName = mesh ? name : FormatNumbered("Shape %02d", index);
    const ZevString curveName = mesh ? AppendShapeSuffix(name.Buffer()) : FormatShapeCurveName(index);
    const ZevString* names[3] = {&name, &fileName, &curveName};
    for (int list = 0; list < 3; ++list) {
        // A repeated conversion overwrites the stored strings in place, so the lists do not grow
        // with each take.
        if (index < mShapeNames[0].GetCount() && index < mShapeNames[list].GetCount()) {
            *mShapeNames[list][index] = *names[list];
        } else {
            mShapeNames[list].Add(NewName(names[list]->Buffer()));
        }
    }
    // Must follow FindShapeAndProperty, which looks the property up by the shape's present name.
    shape->SetName(fileName.Buffer());
    if (ZevObject* curveNode = FindCurveNode(property, FindTakeLayer(takeName)))
        curveNode->SetName(name.Buffer());
}

void ZevGeometry::RevertShapeNames(const char* takeName)
{
    if (!GetNode(0))
        return;
    const int count = GetShapeCount();
    for (int i = 0; i < count; ++i)
        RevertShapeName(takeName, i);
}

void ZevGeometry::RevertShapeName(const char* takeName, int index)
{
    if (!takeName || !*takeName || index < 0 || index >= GetShapeCount())
        return;
    // All three lists must reach this index; otherwise no conversion was stored for it and there
    // is nothing to restore.
    for (const ZevArray<ZevString*>& list : mShapeNames) {
        if (index >= list.GetCount())
            return;
    }
    ZevShape* shape = nullptr;
    ZevProperty property;
    if (!FindShapeAndProperty(index, shape, property))
        return;
    // Both lookups come before either rename, so a miss leaves both names as they are.
    ZevObject* curveNode = FindCurveNode(property, FindTakeLayer(takeName));
    if (!curveNode)
        return;
    shape->SetName(mShapeNames[0][index]->Buffer());
    curveNode->SetName(mShapeNames[2][index]->Buffer());
}

// An existing property counts as success and keeps its value and flags; only a new one is made
// animatable and set to zero.
bool ZevGeometry::CreateShapeProperty(const char* name)
{
    if (FindProperty(name, true).IsValid())
        return true;
    ZevProperty property =
        ZevProperty::Create(this, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), name, "", true);
    if (!property.IsValid())
        return false;
    property.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    return property.Set(0.0);
}

void ZevGeometry::MoveLegacyShapeCurves(ZevAnimLayer* layer)
{
    if (!GetNode(0))
        return;
    const int count = GetShapeCount();
    for (int i = 0; i < count; ++i)
        MoveLegacyShapeCurve(layer, i);
}

// Moves curves on geometry other than meshes. The target is the curve node of the property named
// after the shape, which must already exist. The source is looked for first as "Smile (Shape)",
// then by number as "Shape 01 (Shape)".
void ZevGeometry::MoveLegacyShapeCurve(ZevAnimLayer* layer, int index)
{
    if (!layer || GetAttributeType() == eMesh)
        return;
    const ZevShape* shape = FindShapeAt(index);
    if (!shape)
        return;
    const ZevProperty property = FindProperty(shape->GetName(), true);
    ZevAnimCurveNode* target = FindCurveNode(property, layer);
    if (!target)
        return;
    ZevProperty older = FindProperty(AppendShapeSuffix(shape->GetName()).Buffer(), true);
    if (!older.IsValid())
        older = FindProperty(FormatShapeCurveName(index).Buffer(), true);
    // A shape name that already ends in the suffix comes back unchanged from AppendShapeSuffix, so
    // the older property can turn out to be the current one.
    if (!older.IsValid() || older == property)
        return;
    ZevAnimCurveNode* legacy = FindCurveNode(older, layer);
    // Curves are connected channel by channel, so both nodes need the same number of channels.
    if (!legacy || legacy == target || legacy->GetChannelsCount() != target->GetChannelsCount())
        return;
    for (unsigned channel = 0; channel < legacy->GetChannelsCount(); ++channel) {
        const int curves = legacy->GetCurveCount(channel);
        for (int i = 0; i < curves; ++i)
            target->ConnectToChannel(legacy->GetCurve(channel, unsigned(i)), channel, false);
    }
    legacy->Destroy();
}
