// The visual scene: one "node" per scene node, its transforms, the
// "-Pivot" child for geometric offsets, the instance of its attribute and
// its extras; the scene-level extras and ambient light.

#include "scene/formats/collada/collada_file_writer.h"
#include "scene/formats/collada/collada_sources.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_time_mode.h"
#include "scene/core/zev_time_span.h"
#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_text.h"
#include "scene/formats/export/held_channel_value.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>

namespace {

// Differences below this count as nothing when deciding whether a transform element can be left
// out. The test is strict: 0.0000005 is zero, 0.000001 is not. NaN fails it too, so a broken value
// is written and not dropped.
constexpr double kColladaWriterTolerance = 1e-6;

bool ColladaIsZero(double value) { return std::fabs(value) < kColladaWriterTolerance; }

// Looks at x, y and z alone. The fourth component is ignored because its content depends on where
// the vector came from; HeldVector, for one, fills it with 0.
bool ColladaIsZeroVector(const ZevVector4& value)
{
    return ColladaIsZero(value[0]) && ColladaIsZero(value[1]) && ColladaIsZero(value[2]);
}

bool ColladaIsOneVector(const ZevVector4& value)
{
    return ColladaIsZero(value[0] - 1.0) && ColladaIsZero(value[1] - 1.0) && ColladaIsZero(value[2] - 1.0);
}

ZevString ColladaTripleText(double x, double y, double z)
{
    return ZevString(x) + " " + ZevString(y) + " " + ZevString(z);
}

// The sid is what animation channels use to address the element, so pass null only for transforms
// that no channel targets, such as those of the "-Pivot" child.
void ColladaAddTransform(xmlNode* parent, const char* name, const char* sid, const ZevString& text)
{
    xmlNode* element = ColladaSupport::NewChild(parent, name, text.Buffer());
    if (sid)
        ColladaSupport::SetAttribute(element, "sid", sid);
}

// The sixteen values column by column: the toolkit keeps the translation
// in its fourth row, COLLADA in its fourth column.
ZevString ColladaMatrixText(const ZevAffineMatrix& matrix)
{
    // The outer loop walks the second index, so the first four values are Get(0,0), Get(1,0),
    // Get(2,0) and Get(3,0). The x translation, held in the fourth row, thus comes out as the
    // fourth value, which is the end of COLLADA's first row.
    ZevString text;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (column || row)
                text += " ";
            text += matrix.Get(row, column);
        }
    }
    return text;
}

// The channel range is inclusive, so 0 to 2 covers x, y and z. A null layer, a property without a
// curve node and a curve without keys all count as not animated. Only curve 0 of each channel is
// looked at. A single key is enough to count as animated.
bool ColladaAnyChannelAnimated(ZevProperty& property, ZevAnimLayer* layer, int first, int last)
{
    ZevAnimCurveNode* curveNode = layer ? property.GetCurveNode(layer, false) : nullptr;
    if (!curveNode)
        return false;
    for (int channel = first; channel <= last; ++channel) {
        ZevAnimCurve* curve = curveNode->GetCurve(static_cast<unsigned int>(channel), 0);
        if (curve && curve->KeyGetCount() > 0)
            return true;
    }
    return false;
}

// A node element goes before the extras of its parent: the format puts
// them last. The element was just added, so the extras are right before it.
void ColladaPlaceBeforeExtras(xmlNode* element)
{
    xmlNode* firstExtra = nullptr;
    // Walks back over the unbroken run of extras and keeps the earliest of them. Text and comment
    // nodes are stepped over; any other element ends the run. With children node, extra, extra and
    // the new element, the new element moves to second place.
    for (xmlNode* before = element->prev; before; before = before->prev) {
        if (before->type != XML_ELEMENT_NODE)
            continue;
        if (!xmlStrEqual(before->name, ZevXmlText("extra")))
            break;
        firstExtra = before;
    }
    if (!firstExtra)
        return;
    // The element must leave its place in the sibling list before it is linked in again. It stays
    // in the same tree, so the caller's pointer remains good.
    xmlUnlinkNode(element);
    xmlAddPrevSibling(firstExtra, element);
}

// Counts clusters and not skins, so a mesh whose skins are all empty gives 0 and is written as an
// unskinned one. ExportTransforms and ExportNodeAttribute must both judge by this count: the first
// leaves out the transforms of the very meshes for which the second writes a skin controller. The
// geometry must not be null.
int ColladaClusterCount(const ZevGeometry* geometry)
{
    int clusters = 0;
    const int skins = geometry->GetDeformerCount(ZevDeformer::eSkin);
    for (int i = 0; i < skins; ++i) {
        if (auto* skin = static_cast<ZevSkin*>(geometry->GetDeformer(i, ZevDeformer::eSkin)))
            clusters += skin->GetClusterCount();
    }
    return clusters;
}

} // namespace

// Builds the visual scene detached from any document, then either hands it to the library list or
// frees it. The returned "scene" element has no parent, so the caller must attach or free it. It
// is returned even when the visual scene was dropped.
xmlNode* ColladaFileWriter::ExportVisualScene(ZevScene* scene)
{
    xmlNode* visualScene = xmlNewNode(nullptr, ZevXmlText("visual_scene"));
    ColladaSupport::SetAttribute(visualScene, "id", mVisualSceneId.Buffer());
    SetNameAttribute(visualScene, scene->GetName());
    ZevNode* root = scene->GetRootNode();
    // The root node itself gets no element; its children become the top-level nodes. A scene
    // without a root simply adds none.
    for (int i = 0; root && i < root->GetChildCount(); ++i)
        ExportNodeRecursive(visualScene, root->GetChild(i));
    ExportPendingShapeGeometries();
    xmlNode* extra = ColladaSupport::NewChild(visualScene, "extra");
    ExportFrameRateExtra(extra, scene);
    ExportTimeSpanExtra(extra, scene);
    xmlNode* sceneElement = xmlNewNode(nullptr, ZevXmlText("scene"));
    xmlNode* instance = ColladaSupport::NewChild(sceneElement, "instance_visual_scene");
    ColladaSupport::SetAttribute(instance, "url", (ZevString("#") + mVisualSceneId).Buffer());
    // Runs before the check below, so a scene with no nodes of its own but a coloured ambient
    // light still holds one node and is kept. It also runs after the extras were added, which is
    // why the light's node has to be moved in front of them.
    ExportSceneAmbientLight(visualScene);
    // A visual scene holds at least one node: a scene of none is a document
    // of no visual scene, which the caller leaves without its <scene>.
    bool holdsNode = false;
    for (xmlNode* child = xmlFirstElementChild(visualScene); child && !holdsNode; child = xmlNextElementSibling(child))
        holdsNode = xmlStrEqual(child->name, ZevXmlText("node"));
    if (holdsNode)
        AddToLibrary(mVisualScenes, visualScene);
    else
        xmlFreeNode(visualScene);
    return sceneElement;
}

// Depth first with an explicit stack, so any nesting is fine.
xmlNode* ColladaFileWriter::ExportNodeRecursive(xmlNode* parent, ZevNode* node)
{
    struct Pending {
        xmlNode* parent;
        ZevNode* node;
    };
    ZevArray<Pending> pending;
    pending.Add({parent, node});
    xmlNode* first = nullptr;
    bool firstDone = false;
    while (pending.GetCount() > 0) {
        // Copied and not referenced, because the entry is removed at once and the array grows
        // again when the children are added.
        const Pending item = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        xmlNode* element = ExportNode(item.parent, item.node);
        if (!firstDone) {
            first = element;
            firstDone = true;
        }
        // Without an element there is nothing to hang the children on, so the whole subtree below
        // this node is left out while the rest of the stack goes on.
        if (!element) {
            ReportError(ZevString("Could not export node ") + SaidName(item.node));
            continue;
        }
        // Pushed last to first, so that child 0 is on top and is popped next. The elements then
        // come out in the scene's own child order, each subtree complete before the next sibling.
        for (int i = item.node->GetChildCount() - 1; i >= 0; --i)
            pending.Add({element, item.node->GetChild(i)});
    }
    return first;
}

// An id kept for the node wins over its name. References to a node element, such as the target
// written by ExportNode, have to come through here too, or they would miss nodes whose id differs
// from their name.
ZevString ColladaFileWriter::NodeElementId(ZevNode* node) const
{
    const auto* kept = mKeptNodeIds.Find(node);
    return kept ? kept->value : node->GetNameAsString();
}

// Writes one node without its children; ExportNodeRecursive adds those to the returned element
// later. Null means that no element could be made. A failure in the transforms or the attribute is
// reported through mSuccess instead, with the partly filled element still returned.
xmlNode* ColladaFileWriter::ExportNode(xmlNode* parent, ZevNode* node)
{
    xmlNode* element = ColladaSupport::NewChild(parent, "node", "");
    if (!element)
        return nullptr;
    // By the time a child is written, its parent has already received its "extra" below, so the
    // new element would otherwise land behind it.
    ColladaPlaceBeforeExtras(element);
    const ZevString name = node->GetNameAsString();
    SetNameAttribute(element, GivenName(node));
    ColladaSupport::SetAttribute(element, "id", NodeElementId(node).Buffer());
    if (ZevDisplayLayer* layer = node->GetDstObject<ZevDisplayLayer>(0))
        ColladaSupport::SetAttribute(element, "layer", layer->GetName());
    ColladaSupport::SetAttribute(element, "sid", name.Buffer());
    mSuccess = ExportTransforms(element, node);
    if (!mSuccess)
        return element;

    const ZevVector4 translation = node->GetGeometricTranslation(ZevNode::kSourcePivot);
    const ZevVector4 rotation = node->GetGeometricRotation(ZevNode::kSourcePivot);
    const ZevVector4 scaling = node->GetGeometricScaling(ZevNode::kSourcePivot);
    xmlNode* attributeParent = element;
    // Geometric offsets move the attribute but not the node's children. They therefore go on an
    // extra child node that holds only the attribute instance, while the scene children still hang
    // on the outer element. Without offsets the instance goes straight on the outer element.
    if (!ColladaIsZeroVector(translation) || !ColladaIsZeroVector(rotation) || !ColladaIsOneVector(scaling)) {
        attributeParent = ColladaSupport::NewChild(element, "node", "");
        const ZevString pivotName = name + "-Pivot";
        ColladaSupport::SetAttribute(attributeParent, "id", pivotName.Buffer());
        ColladaSupport::SetAttribute(attributeParent, "name", pivotName.Buffer());
        ColladaAddTransform(attributeParent, "translate", nullptr,
                            ColladaTripleText(translation[0], translation[1], translation[2]));
        ZevQuaternion quaternion;
        quaternion.ComposeSphericalXYZ(rotation);
        // Rounding can push w slightly past 1, for example to 1.0000000002, and acos would then
        // give NaN.
        const double w = quaternion[3] > 1.0 ? 1.0 : quaternion[3] < -1.0 ? -1.0 : quaternion[3];
        // Half the angle is acos(w) in radians, and the factor turns radians into degrees. For w =
        // 0.70710678 this is 2 * 0.785398 * 57.29578, or 90 degrees.
        const double angle = 2.0 * std::acos(w) * 57.29577951308232;
        const double length =
            std::sqrt(quaternion[0] * quaternion[0] + quaternion[1] * quaternion[1] + quaternion[2] * quaternion[2]);
        float axis[3] = {0.0f, 0.0f, 0.0f};
        // The vector part of the quaternion has length sin(angle / 2), so it must be normalised to
        // give the axis. For no rotation the length is 0; the check avoids dividing by it and the
        // axis stays 0 0 0.
        if (length > 9.999999974752427e-7) {
            for (int i = 0; i < 3; ++i)
                axis[i] = static_cast<float>(quaternion[i] / length);
        }
        ColladaAddTransform(attributeParent, "rotate", nullptr,
                            ColladaTripleText(axis[0], axis[1], axis[2]) + " " + ZevString(angle));
        if (!ColladaIsOneVector(scaling))
            ColladaAddTransform(attributeParent, "scale", nullptr,
                                ColladaTripleText(scaling[0], scaling[1], scaling[2]));
    }
    mSuccess = ExportNodeAttribute(attributeParent, node);
    if (mSuccess) {
        // Goes on the outer element even when there is a "-Pivot" child, since visibility and
        // target belong to the node and not to its offset attribute.
        xmlNode* extra = ColladaSupport::NewChild(element, "extra");
        xmlNode* technique = ColladaSupport::AddTechnique(extra, "FCOLLADA");
        xmlNode* visibility =
            ColladaSupport::NewChild(technique, "visibility", ZevString(HeldValue(node->Visibility)).Buffer());
        // Channels of the node's visibility target it by this sid.
        ColladaSupport::SetAttribute(visibility, "sid", "visibility");
        if (ZevNode* target = node->GetTarget()) {
            xmlNode* zev = ColladaSupport::AddTechnique(extra, "ZEV");
            ColladaSupport::NewChild(zev, "target", (ZevString("#") + NodeElementId(target)).Buffer());
        }
    }
    return element;
}

// Adds the instance of the node's attribute to the given parent, which is the "-Pivot" child when
// there is one. False means that an export failed. A missing attribute or a type the format lacks
// is no failure: the node is then kept for its transforms alone.
bool ColladaFileWriter::ExportNodeAttribute(xmlNode* parent, ZevNode* node)
{
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute)
        return true;
    const ZevString name = node->GetNameAsString();
    const ZevString transformOnly = ZevString("Only the transform data of node: ") + SaidName(node) + " will be saved.";
    const int type = attribute->GetAttributeType();
    switch (type) {
    case ZevNodeAttribute::eNull:
        ReportWarning(ZevString("'Null' type not supported by COLLADA. ") + transformOnly);
        return true;
    case ZevNodeAttribute::eMarker:
        ReportWarning(ZevString("'Marker' type not supported by COLLADA. ") + transformOnly);
        return true;
    case ZevNodeAttribute::eSkeleton:
        ColladaSupport::SetAttribute(parent, "type", "JOINT");
        return true;
    case ZevNodeAttribute::eCameraSwitcher:
        ReportWarning(ZevString("'CameraSwitcher' type not supported by COLLADA. ") + transformOnly);
        return true;
    case ZevNodeAttribute::eCamera: {
        xmlNode* camera = ExportCameraToLibrary(node);
        // The camera goes to its library first, because the instance refers to it by the id found
        // on the finished library element.
        if (!camera)
            return false;
        xmlNode* instance = ColladaSupport::NewChild(parent, "instance_camera");
        ColladaSupport::SetAttribute(instance, "url",
                                     (ZevString("#") + ColladaSupport::GetAttribute(camera, "id")).Buffer());
        return true;
    }
    case ZevNodeAttribute::eLight: {
        xmlNode* light = ExportLightToLibrary(node);
        // A light of a type the format has no form for keeps its node's transforms.
        if (!light)
            return node->GetLight() && !ColladaLightTypeWritten(node->GetLight()->LightType.Get());
        xmlNode* instance = ColladaSupport::NewChild(parent, "instance_light");
        ColladaSupport::SetAttribute(instance, "url",
                                     (ZevString("#") + ColladaSupport::GetAttribute(light, "id")).Buffer());
        return true;
    }
    case ZevNodeAttribute::eMesh:
    case ZevNodeAttribute::eNurbs:
    case ZevNodeAttribute::ePatch:
        break;
    default:
        ReportWarning(ZevString("Unknown type. ") + transformOnly);
        return true;
    }

    // The surface was tessellated before the document was begun.
    if (type != ZevNodeAttribute::eMesh || mSurfaceNodes.Find(node)) {
        ReportWarning(ZevString("Nurbs and Patches not supported by COLLADA. ") + "Node " + SaidName(node) +
                      " will be triangulated.");
    }
    xmlNode* geometryElement = ExportGeometry(node);
    if (!geometryElement)
        return false;
    ZevGeometry* geometry = node->GetMesh();
    xmlNode* instance = nullptr;
    // The order of these branches matters. A mesh with both clusters and shapes refers to its skin
    // controller, so the morph controller is chosen only for shapes without clusters. A mesh with
    // neither, or a node without a mesh, refers to the geometry directly.
    if (geometry && ColladaClusterCount(geometry) > 0) {
        instance = ColladaSupport::NewChild(parent, "instance_controller");
        // Controller ids are formed from the node name, not from NodeElementId. For a node "arm"
        // this is "#armController", and "#arm-lib-morph" in the morph case. The code that writes
        // the controllers must form the same ids.
        ColladaSupport::SetAttribute(instance, "url", (ZevString("#") + name + "Controller").Buffer());
    } else if (!geometry || geometry->GetShapeCount() == 0) {
        instance = ColladaSupport::NewChild(parent, "instance_geometry");
        ColladaSupport::SetAttribute(instance, "url",
                                     (ZevString("#") + ColladaSupport::GetAttribute(geometryElement, "id")).Buffer());
    } else {
        instance = ColladaSupport::NewChild(parent, "instance_controller");
        ColladaSupport::SetAttribute(instance, "url", (ZevString("#") + name + "-lib-morph").Buffer());
    }

    ZevLayer* layer = geometry ? geometry->GetLayer(0) : nullptr;
    ZevLayerElementTexture* textures = layer ? layer->GetTextures(ZevLayerElement::TextureDiffuse) : nullptr;
    const int textureCount = textures ? textures->GetDirectArray().GetCount() : 0;
    // Materials are bound only when layer 0 has a material element, even if the node itself holds
    // materials.
    const int materialCount = layer && layer->GetMaterials() ? node->GetMaterialCount() : 0;
    if (textureCount > 0 || materialCount > 0) {
        xmlNode* bind = ColladaSupport::NewChild(instance, "bind_material");
        xmlNode* common = ColladaSupport::NewChild(bind, "technique_common");
        for (int i = 0; i < textureCount; ++i) {
            auto* texture = static_cast<ZevObject*>(textures->GetDirectArray().GetAt(i));
            if (!HasOwnTextureMaterial(texture, node->GetMesh()))
                continue;
            // Symbol and target share one name: a texture "wood" gives the symbol
            // "wood-diffuse-Material" and the target "#wood-diffuse-Material". The material
            // library must use the same suffix for the target to resolve.
            const ZevString symbol = texture->GetNameAsString() + "-diffuse-Material";
            xmlNode* material = ColladaSupport::NewChild(common, "instance_material");
            ColladaSupport::SetAttribute(material, "symbol", symbol.Buffer());
            ColladaSupport::SetAttribute(material, "target", (ZevString("#") + symbol).Buffer());
        }
        for (int i = 0; i < materialCount; ++i) {
            ZevSurfaceMaterial* surface = node->GetMaterial(i);
            if (!surface)
                continue;
            xmlNode* material = ColladaSupport::NewChild(common, "instance_material");
            ColladaSupport::SetAttribute(material, "symbol", surface->GetName());
            ColladaSupport::SetAttribute(material, "target", (ZevString("#") + surface->GetName()).Buffer());
        }
    }
    return true;
}

// Has to run before the nodes are written, since ExportNodeAttribute reads mSurfaceNodes and
// expects surfaces to be meshes by then. The set is emptied first, even for a null root, so that
// nodes of an earlier export do not linger in it.
void ColladaFileWriter::TriangulateNodeMeshes(ZevNode* root)
{
    mSurfaceNodes.Clear();
    if (!root)
        return;
    ZevGeometryConverter converter(mManager);
    root->VisitSubtree([&](ZevNode* node) {
        // The root's own attribute is passed over, as ExportVisualScene writes only what is below
        // the root.
        ZevNodeAttribute* attribute = node == root ? nullptr : node->GetNodeAttribute();
        // Read once, before the conversion, because both tests below need the type the attribute
        // had at the start.
        const int type = attribute ? attribute->GetAttributeType() : ZevNodeAttribute::eUnknown;
        if (type != ZevNodeAttribute::eMesh && type != ZevNodeAttribute::eNurbs && type != ZevNodeAttribute::ePatch)
            return;
        // A surface is written as the mesh its tessellation gives; a mesh is
        // triangulated only when asked. Nodes that share the attribute
        // share the result.
        if (type != ZevNodeAttribute::eMesh)
            mSurfaceNodes.Insert(node, true);
        if (mTriangulate || type != ZevNodeAttribute::eMesh)
            converter.Triangulate(attribute, true, false);
    });
}

void ColladaFileWriter::ExportFrameRateExtra(xmlNode* extra, ZevScene* scene)
{
    const double rate = ColladaSceneFrameRate(scene);
    xmlNode* technique = ColladaSupport::AddTechnique(extra, "MAX3D");
    ColladaSupport::NewChild(technique, "frame_rate", ZevString(rate).Buffer());
}

void ColladaFileWriter::ExportTimeSpanExtra(xmlNode* extra, ZevScene* scene)
{
    // With no global settings the span keeps its default value, and both times are still written
    // from it. The times are in seconds.
    ZevTimeSpan span;
    if (const ZevGlobalSettings* settings = scene->GetGlobalSettings())
        settings->GetTimelineDefaultTimeSpan(span);
    xmlNode* technique = ColladaSupport::AddTechnique(extra, "FCOLLADA");
    ColladaSupport::NewChild(technique, "start_time", ZevString(span.GetStart().GetSeconds()).Buffer());
    ColladaSupport::NewChild(technique, "end_time", ZevString(span.GetStop().GetSeconds()).Buffer());
}

// Turns the scene's global ambient colour into a library light with a node of its own that
// instances it. Does nothing when there are no settings or the colour is exactly black; this test
// uses no tolerance, so even a very faint colour is written.
void ColladaFileWriter::ExportSceneAmbientLight(xmlNode* visualScene)
{
    const ZevGlobalSettings* settings = mScene->GetGlobalSettings();
    if (!settings)
        return;
    const ZevColor ambient = settings->GetAmbientColor();
    if (ambient[0] == 0.0 && ambient[1] == 0.0 && ambient[2] == 0.0)
        return;
    // A null node asks ExportLight for the scene's ambient light instead of the light of some
    // node.
    xmlNode* light = ExportLight(nullptr);
    if (!light)
        return;
    AddToLibrary(mLights, light);
    xmlNode* node = ColladaSupport::NewChild(visualScene, "node", "");
    ColladaPlaceBeforeExtras(node);
    xmlNode* instance = ColladaSupport::NewChild(node, "instance_light");
    // This address is fixed and not read from the light element, so the light made for a null node
    // must carry the id "SceneAmbient".
    ColladaSupport::SetAttribute(instance, "url", "#SceneAmbient");
}

// ---- transforms

ZevAnimLayer* ColladaFileWriter::FirstLayerOf(ZevAnimStack* stack)
{
    return stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                 : nullptr;
}

// Looks at the current layer and then at the first layer of each take in mTakes. This is wider
// than IsTranslationAnimated and its siblings, which ask about the current layer alone.
bool ColladaFileWriter::IsAnimatedInAnyTake(ZevProperty& property, int first, int last)
{
    if (ColladaAnyChannelAnimated(property, mAnimLayer, first, last))
        return true;
    for (ZevAnimStack* take : mTakes) {
        if (ColladaAnyChannelAnimated(property, FirstLayerOf(take), first, last))
            return true;
    }
    return false;
}

// Finds takes in which an unanimated channel rests at another value than the one the element will
// carry. Such a take needs the element to exist so that it can set its own value. Channels must
// lie within 0 to 2, as the property is read as three doubles.
bool ColladaFileWriter::IsHeldOtherwiseInAnyTake(ZevProperty& property, int first, int last)
{
    const ZevDouble3 stated = property.Get<ZevDouble3>();
    for (ZevAnimStack* take : mTakes) {
        ZevAnimLayer* layer = FirstLayerOf(take);
        for (int channel = first; channel <= last; ++channel) {
            const double written = HeldValue(property, channel, stated[channel]);
            // Compared as text, because text is what ends up in the document: two values that
            // print alike need no correction.
            if (ZevString(ZevHeldChannelValue(property, channel, layer, stated[channel])) != ZevString(written))
                return true;
        }
    }
    return false;
}

// The value an element carries for this channel, taken from mExportLayer. The stated value is the
// property's own one. ExportTransforms and IsHeldOtherwiseInAnyTake both rely on this method, so
// that the comparison is made against what is really written.
double ColladaFileWriter::HeldValue(ZevProperty& property, int channel, double stated)
{
    return ZevHeldChannelValue(property, channel, mExportLayer, stated);
}

double ColladaFileWriter::HeldValue(ZevProperty& property)
{
    return HeldValue(property, 0, property.Get<double>());
}

ZevVector4 ColladaFileWriter::HeldVector(ZevProperty& property)
{
    const ZevDouble3 stated = property.Get<ZevDouble3>();
    return ZevVector4(HeldValue(property, 0, stated[0]), HeldValue(property, 1, stated[1]),
                      HeldValue(property, 2, stated[2]), 0.0);
}

bool ColladaFileWriter::IsTranslationAnimated(ZevNode* node)
{
    return ColladaAnyChannelAnimated(node->LclTranslation, mAnimLayer, 0, 2);
}

bool ColladaFileWriter::IsRotationAnimated(ZevNode* node)
{
    return ColladaAnyChannelAnimated(node->LclRotation, mAnimLayer, 0, 2);
}

bool ColladaFileWriter::IsRotationChannelAnimated(ZevNode* node, int channel)
{
    return ColladaAnyChannelAnimated(node->LclRotation, mAnimLayer, channel, channel);
}

bool ColladaFileWriter::IsScalingAnimated(ZevNode* node)
{
    return ColladaAnyChannelAnimated(node->LclScaling, mAnimLayer, 0, 2);
}

// The global transform is the parent's global times the local one, so multiplying by the parent's
// inverse from the left leaves the local part. A node without a parent is already local in its
// global form.
ZevAffineMatrix ColladaFileWriter::LocalMatrixAt(ZevNode* node, const ZevTime& time)
{
    const ZevAffineMatrix global = node->EvaluateGlobalTransform(time, ZevNode::kDestinationPivot, false, false);
    ZevNode* parent = node->GetParent();
    if (!parent)
        return global;
    return parent->EvaluateGlobalTransform(time, ZevNode::kDestinationPivot, false, false).Inverse() * global;
}

// Writes the node's transforms in the order COLLADA composes them, outermost first: translation,
// rotation offset and pivot, pre-rotation, rotation, post-rotation, inverse pivot, then scaling
// with its own offset and pivots. Changing the order changes the placement. Neutral elements are
// left out unless some take needs them as a target.
bool ColladaFileWriter::ExportTransforms(xmlNode* element, ZevNode* node)
{
    // A skinned mesh is placed by its bind matrices alone.
    if (ZevGeometry* mesh = node->GetMesh()) {
        if (ColladaClusterCount(mesh) > 0)
            return true;
    }
    // One baked matrix, taken at time 0, replaces the whole list. Pivots and offsets are then part
    // of its values and have no elements of their own.
    if (mSingleMatrix) {
        ColladaAddTransform(element, "matrix", "matrix", ColladaMatrixText(LocalMatrixAt(node, ZevTime(0))));
        return true;
    }
    const int set = ZevNode::kSourcePivot;
    // A channel kept as a curve of one key is written as no animation: the
    // element carries its value.
    const ZevVector4 translation = HeldVector(node->LclTranslation);
    const ZevVector4 rotation = HeldVector(node->LclRotation);
    const ZevVector4 scaling = HeldVector(node->LclScaling);
    const ZevVector4 rotationOffset = node->GetRotationOffset(set);
    const ZevVector4 rotationPivot = node->GetRotationPivot(set);
    const ZevVector4 scalingOffset = node->GetScalingOffset(set);
    const ZevVector4 scalingPivot = node->GetScalingPivot(set);
    // Pre- and post-rotation and the rotation order shape the rotation only
    // while it is active and not kept for its limits; otherwise the node
    // turns by plain XYZ angles.
    const bool rotationSpace = node->GetRotationActive() && !node->GetUseRotationSpaceForLimitOnly(set);
    const ZevVector4 pre = rotationSpace ? node->GetPreRotation(set) : ZevVector4();
    const ZevVector4 post = rotationSpace ? node->GetPostRotation(set) : ZevVector4();
    auto triple = [](const ZevVector4& v) { return ColladaTripleText(v[0], v[1], v[2]); };
    auto negated = [](const ZevVector4& v) { return ColladaTripleText(-v[0], -v[1], -v[2]); };

    // Every take's channels find the elements they target.
    auto written = [this](ZevProperty& property, int first, int last) {
        return IsAnimatedInAnyTake(property, first, last) || IsHeldOtherwiseInAnyTake(property, first, last);
    };
    if (!ColladaIsZeroVector(translation) || written(node->LclTranslation, 0, 2))
        ColladaAddTransform(element, "translate", "translate", triple(translation));
    if (!ColladaIsZeroVector(rotationOffset))
        ColladaAddTransform(element, "translate", "rotatePivotTranslation", triple(rotationOffset));
    if (!ColladaIsZeroVector(rotationPivot))
        ColladaAddTransform(element, "translate", "rotatePivot", triple(rotationPivot));
    // Each text ends with a space so that the angle can be appended directly: axis 2 with 30
    // degrees gives "0 0 1 30".
    static const char* const kAxisTexts[3] = {"1 0 0 ", "0 1 0 ", "0 0 1 "};
    static const char* const kJointOrientSids[3] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
    static const char* const kRotateSids[3] = {"rotateX", "rotateY", "rotateZ"};
    static const char* const kPostSids[3] = {"post-rotationX", "post-rotationY", "post-rotationZ"};
    // Z is written first because X turns first and so has to be innermost. A pre-rotation of 90 0
    // 30 gives jointOrientZ with 30 and then jointOrientX with 90; the zero Y is skipped.
    for (int axis = 2; axis >= 0; --axis) {
        if (!ColladaIsZero(pre[axis]))
            ColladaAddTransform(element, "rotate", kJointOrientSids[axis], ZevString(kAxisTexts[axis]) + pre[axis]);
    }
    // Stays 0, plain XYZ, when the rotation space is not in use, in line with the pre- and
    // post-rotation being zero in that case.
    int order = 0;
    if (rotationSpace)
        node->GetRotationOrder(set, order);
    // Outermost first, as the rotation order composes them.
    static const int kAxesByOrder[6][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
    // Values outside the table fall back to its first row, so an unexpected order can't index past
    // the end.
    const int* axes = order >= 1 && order <= 5 ? kAxesByOrder[order] : kAxesByOrder[0];
    for (int i = 0; i < 3; ++i) {
        const int axis = axes[i];
        // Zero angles are dropped only for order 0. With a rotation of 0 0 45 and no animation,
        // order 0 writes rotateZ alone, while order 3 writes rotateZ, rotateX and rotateY, zeros
        // included, so that the sequence of axes stays visible in the document.
        if (order == 0 && ColladaIsZero(rotation[axis]) && !written(node->LclRotation, axis, axis))
            continue;
        ColladaAddTransform(element, "rotate", kRotateSids[axis], ZevString(kAxisTexts[axis]) + rotation[axis]);
    }
    for (int axis = 2; axis >= 0; --axis) {
        if (!ColladaIsZero(post[axis]))
            ColladaAddTransform(element, "rotate", kPostSids[axis], ZevString(kAxisTexts[axis]) + post[axis]);
    }
    // Undoes the "rotatePivot" translation above, so both must be written under the same
    // condition. A pivot of 5 2 1 is cancelled here by -5 -2 -1; one without the other would shift
    // the node.
    if (!ColladaIsZeroVector(rotationPivot))
        ColladaAddTransform(element, "translate", "rotatePivotInverse", negated(rotationPivot));
    if (!ColladaIsZeroVector(scalingOffset))
        ColladaAddTransform(element, "translate", "scalePivotTranslation", triple(scalingOffset));
    if (!ColladaIsZeroVector(scalingPivot))
        ColladaAddTransform(element, "translate", "scalePivot", triple(scalingPivot));
    if (!ColladaIsOneVector(scaling) || written(node->LclScaling, 0, 2))
        ColladaAddTransform(element, "scale", "scale", triple(scaling));
    // Pairs with "scalePivot" in the same way. It has to follow the scale, so that the scaling
    // happens about the pivot and not about the origin.
    if (!ColladaIsZeroVector(scalingPivot))
        ColladaAddTransform(element, "translate", "scalePivotInverse", negated(scalingPivot));
    return true;
}
