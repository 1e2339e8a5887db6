// Model records with their embedded node attributes, and the NodeAttribute
// and Geometry records of the attributes written on their own. The fields
// of cameras, lights, skeletons and the like are the ZEV 7 writer's.

#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev6/zev6_savable_members.h"
#include "scene/formats/zev7/zev7_attribute_fields.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_geometry_base.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

namespace {

// Types whose content is followed by no "NodeAttributeName".
bool Zev6AttributeTypeIsUnnamed(int type)
{
    // For these types both the name and the "NodeAttributeRefTo" field are missing, since
    // WriteNodeAttributeName writes the two together. The list counts only while models are
    // exported; without them WriteNodeAttributeContent decides by its own switch.
    return type == ZevNodeAttribute::eUnknown || type == ZevNodeAttribute::eOpticalReference ||
           type == ZevNodeAttribute::eOpticalMarker || type == ZevNodeAttribute::eCachedEffect ||
           type == ZevNodeAttribute::eLine;
}

} // namespace

// The answer is false for an ASCII file whatever the option says, and also while no file is set.
// The option itself defaults to false, so embedding has to be asked for.
bool Zev6FileWriter::EmbedsMedia() const
{
    return mFieldFile && mFieldFile->IsBinary() && Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|EMBEDDED", false);
}

// Walks the scene's flat node list, so no recursion through children is needed. With a root and
// three other savable nodes, withRoot set to false passes three nodes to WriteModel, and true
// passes four.
bool Zev6FileWriter::WriteModels(ZevScene* scene, bool withRoot)
{
    if (!scene)
        return false;
    const ZevNode* root = scene->GetRootNode();
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        ZevNode* node = scene->GetNode(i);
        if ((withRoot || node != root) && Zev6IsSavableObject(node))
            WriteModel(node);
    }
    return true;
}

bool Zev6FileWriter::WriteDocumentModels(ZevDocument* document)
{
    if (!document)
        return false;
    for (ZevNode* node : Zev6SavableMembersOf<ZevNode>(document))
        WriteModel(node);
    return true;
}

// The default attribute is nested in the model's block without a header of its own. Its fields
// therefore come after the model's properties, shading and culling, and before the block is
// closed.
bool Zev6FileWriter::WriteModel(ZevNode* node)
{
    if (!node || !WriteObjectHeader(node, "Model"))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 232);
    // Has to run before the properties are written; afterwards, anything it changes in them would
    // miss the file.
    node->UpdatePropertiesFromPivotsAndLimits();
    WriteObjectPropertiesReportingProgress(node);
    file.FieldWriteNamedInt("MultiLayer", 0);
    file.FieldWriteNamedInt("MultiTake", 0);
    WriteModelShading(node);
    WriteModelCulling(node);
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    // Geometry that IsSeparateGeometry picks out is left to WriteNodeAttributes, which tests the
    // same condition. Changing the test in one place only could lose an attribute or write it
    // twice.
    if (attribute && !IsSeparateGeometry(attribute)) {
        // The current node is shared state, so it is set just for the nested content and then put
        // back. An attribute used by two nodes is thus written with the node of the model at hand,
        // not with its own first node.
        ZevNode* outer = mCurrentNode;
        SetCurrentNode(node);
        WriteNodeAttributeContent(attribute);
        SetCurrentNode(outer);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev6FileWriter::WriteModelShading(ZevNode* node)
{
    Zev7WriteModelShadingField(*mFieldFile, *node);
    return true;
}

bool Zev6FileWriter::WriteModelCulling(ZevNode* node)
{
    Zev7WriteModelCullingField(*mFieldFile, *node);
    return true;
}

bool Zev6FileWriter::WriteNodeAttributes(ZevDocument* document)
{
    if (!document)
        return false;
    for (ZevNodeAttribute* attribute : Zev6SavableMembersOf<ZevNodeAttribute>(document)) {
        // Shapes get no record from this loop, whichever of the conditions below they meet.
        if (attribute->GetAttributeType() == ZevNodeAttribute::eShape)
            continue;
        ZevNode* node = attribute->GetNode(0);
        // This is the node's default attribute, which need not be the attribute being looked at,
        // as a node can hold several.
        const ZevNodeAttribute* nodeDefault = node ? node->GetNodeAttribute() : nullptr;
        const bool underSubdivision = nodeDefault && nodeDefault->GetAttributeType() == ZevNodeAttribute::eSubDiv;
        // An attribute gets its own record if it has no node, if it is separate geometry, or if
        // its first node has a subdivision surface as default. In the last case a mesh beside the
        // subdivision would otherwise be missed, because WriteModel embeds only the default
        // attribute.
        if (!node || IsSeparateGeometry(attribute) || underSubdivision)
            WriteNodeAttributeRecord(attribute);
    }
    return true;
}

void Zev6FileWriter::WriteNodeAttributeRecord(ZevNodeAttribute* attribute)
{
    // The record kind follows from the class, not from the attribute type that selects the content
    // later.
    const char* kind = attribute->GetClassId().Is(ZevGeometryBase::ClassId) ? "Geometry" : "NodeAttribute";
    if (!WriteObjectHeader(attribute, kind))
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    WriteObjectPropertiesReportingProgress(attribute);
    // The layer writers take the attribute's own first node.
    ZevNode* outer = mCurrentNode;
    SetCurrentNode(nullptr);
    WriteNodeAttributeContent(attribute);
    SetCurrentNode(outer);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev6FileWriter::WriteNodeAttributeName(ZevNodeAttribute* attribute)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteNamedZevString("NodeAttributeName", attribute->GetNameWithPrefix());
    const ZevObject* templateObject = attribute->GetPropertyTemplateObject();
    ZevString referenceName;
    // The reference is written only if the attribute has a template, a reference list exists and
    // the list knows that template. Find also fills referenceName, so the name may be used only
    // after it succeeds.
    if (templateObject && mReferenceList && mReferenceList->Find(templateObject, referenceName))
        file.FieldWriteNamedZevString("NodeAttributeRefTo", referenceName);
}

bool Zev6FileWriter::WriteNodeAttributeContent(ZevNodeAttribute* attribute)
{
    if (!attribute)
        return false;
    const int type = attribute->GetAttributeType();
    // Null attributes are dealt with before the savable test and before any loading, so even one
    // that is not savable gets its fields and its name.
    if (type == ZevNodeAttribute::eNull) {
        WriteNull();
        WriteNodeAttributeName(attribute);
        return true;
    }
    // An attribute that is not savable adds nothing, yet counts as success; the record around it
    // simply stays without attribute content.
    if (!Zev6IsSavableObject(attribute))
        return true;
    // Remembers the state on entry, so that content loaded only for this write can be released at
    // the end, while content the caller had loaded stays in place.
    const bool wasLoaded = attribute->IsContentLoaded();
    if (!wasLoaded)
        attribute->LoadContent();
    bool named = true;
    if (!Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true)) {
        // Without models only the plain kinds keep their content.
        switch (type) {
        // The flags are taken from the node, not from the marker. A marker without a node passes
        // null, which WriteTypeFlags skips.
        case ZevNodeAttribute::eMarker: WriteTypeFlags(attribute->GetNode()); break;
        case ZevNodeAttribute::eSkeleton: WriteSkeleton(static_cast<ZevSkeleton*>(attribute)); break;
        case ZevNodeAttribute::eCamera: WriteCamera(static_cast<ZevCamera*>(attribute)); break;
        case ZevNodeAttribute::eLight: WriteLight(static_cast<ZevLight*>(attribute)); break;
        // Writes no content, but the name still follows because named stays true.
        case ZevNodeAttribute::eLODGroup: break;
        default:
            // The remaining kinds, a mesh for example, are reduced to the null fields and lose
            // their name as well.
            WriteNull();
            named = false;
            break;
        }
    } else {
        // The name does not depend on content having been written: an eLODGroup falls through to
        // the default case below, writes no fields, and is still named.
        named = !Zev6AttributeTypeIsUnnamed(type);
        switch (type) {
        case ZevNodeAttribute::eMarker: WriteTypeFlags(attribute->GetNode()); break;
        case ZevNodeAttribute::eSkeleton: WriteSkeleton(static_cast<ZevSkeleton*>(attribute)); break;
        case ZevNodeAttribute::eMesh: WriteMesh(static_cast<ZevMesh*>(attribute)); break;
        case ZevNodeAttribute::eNurbs: WriteNurbs(static_cast<ZevNurbs*>(attribute)); break;
        case ZevNodeAttribute::ePatch: WritePatch(static_cast<ZevPatch*>(attribute)); break;
        case ZevNodeAttribute::eNurbsCurve: WriteNurbsCurve(static_cast<ZevNurbsCurve*>(attribute)); break;
        case ZevNodeAttribute::eTrimNurbsSurface:
            WriteTrimNurbsSurface(static_cast<ZevTrimNurbsSurface*>(attribute));
            break;
        case ZevNodeAttribute::eBoundary: WriteBoundary(static_cast<ZevBoundary*>(attribute)); break;
        case ZevNodeAttribute::eNurbsSurface: WriteNurbsSurface(static_cast<ZevNurbsSurface*>(attribute)); break;
        case ZevNodeAttribute::eSubDiv: WriteSubdiv(static_cast<ZevSubDiv*>(attribute)); break;
        case ZevNodeAttribute::eCamera: WriteCamera(static_cast<ZevCamera*>(attribute)); break;
        case ZevNodeAttribute::eCameraStereo: WriteCameraStereo(static_cast<ZevCameraStereo*>(attribute)); break;
        case ZevNodeAttribute::eCameraSwitcher:
            WriteCameraSwitcher(static_cast<ZevCameraSwitcher*>(attribute));
            break;
        case ZevNodeAttribute::eLight: WriteLight(static_cast<ZevLight*>(attribute)); break;
        default: break;
        }
    }
    if (named)
        WriteNodeAttributeName(attribute);
    // Undoes the load made above. Shapes are the exception and stay loaded after the write.
    if (!wasLoaded && type != ZevNodeAttribute::eShape)
        attribute->UnloadContent();
    return true;
}

bool Zev6FileWriter::WriteTypeFlags(ZevObject* object)
{
    if (object)
        Zev7WriteTypeFlagsField(*mFieldFile, *object);
    return true;
}

bool Zev6FileWriter::WriteNull()
{
    Zev7WriteNullFields(*mFieldFile);
    return true;
}

bool Zev6FileWriter::WriteSkeleton(ZevSkeleton* skeleton)
{
    Zev7WriteSkeletonFields(*mFieldFile, *skeleton);
    return true;
}

bool Zev6FileWriter::WriteCamera(ZevCamera* camera)
{
    // Null is tested before the camera is dereferenced. Unlike the neighbouring writers, this one
    // passes on the result of the field writer.
    return camera && Zev7WriteCameraFields(*mFieldFile, *camera);
}

bool Zev6FileWriter::WriteCameraStereo(ZevCameraStereo* stereo)
{
    // Passing EmbedsMedia rather than the bare option keeps an ASCII file from asking for embedded
    // media.
    Zev7WriteCameraStereoFields(*mFieldFile, *stereo, EmbedsMedia());
    return true;
}

bool Zev6FileWriter::WriteLight(ZevLight*)
{
    // The field writer receives only the file, so no value of the light itself enters these
    // fields.
    Zev7WriteLightFields(*mFieldFile);
    return true;
}

bool Zev6FileWriter::WriteCameraSwitcher(ZevCameraSwitcher* switcher)
{
    Zev7WriteCameraSwitcherFields(*mFieldFile, *switcher);
    return true;
}
