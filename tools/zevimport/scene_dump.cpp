/*
 * Writes a scene as lines of text to the caller's stream. The node tree comes first, depth first,
 * with each mesh or NURBS surface printed under its node; then come document information,
 * materials, textures, animation and the manager's file notifications. Nothing is sorted: the
 * order is that of the indices the scene gives, so changing the order of calls or a format string
 * changes the text for every scene it touches. The helpers keep no state of their own and reach
 * the scene through the references passed down.
 */
#include "scene_dump.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"
#include "scene/processing/zev_user_notification.h"

#include <iterator>

namespace {

// Starts with a space and ends without a newline, so that it can be appended to a line the caller
// has begun and will end.
void DumpTriple(std::FILE* out, const char* label, const ZevDouble3& v)
{
    std::fprintf(out, " %s %.6g %.6g %.6g", label, v[0], v[1], v[2]);
}

// Takes the layer container rather than a mesh, so that meshes and NURBS surfaces share it.
void DumpLayerElements(std::FILE* out, ZevLayerContainer& geometry)
{
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        ZevLayer* layer = geometry.GetLayer(l);
        if (!layer)
            continue;
        for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastChannel; ++type) {
            const bool uvSlot = type >= ZevLayerElement::kFirstChannel;
            // Types from kFirstChannel on are asked for twice, plainly and then as the UV set,
            // whose line gets " uv" after the type; the types before it have one pass. Without the
            // second pass the UV elements of those channels would not be listed.
            for (int pass = 0; pass < (uvSlot ? 2 : 1); ++pass) {
                ZevLayerElement* element = layer->GetLayerElementOfType(type, pass == 1);
                if (!element)
                    continue;
                // Either array may be absent. It then counts as 0 in the line, so an absent array
                // and an empty one read the same.
                ZevLayerElementArray* direct = element->DirectArrayOrNull();
                ZevLayerElementArrayTemplate<int>* index = element->IndexArrayOrNull();
                std::fprintf(out, "    layer %d element %d%s mapping %d reference %d direct %d index %d\n", l, type,
                             pass == 1 ? " uv" : "", element->GetMappingMode(), element->GetReferenceMode(),
                             direct ? direct->GetCount() : 0, index ? index->GetCount() : 0);
            }
        }
    }
}

// The material each polygon takes, as layer 0's material element names it.
void DumpPolygonMaterials(std::FILE* out, ZevNode& node, ZevMesh& mesh)
{
    ZevLayer* layer = mesh.GetLayerCount() > 0 ? mesh.GetLayer(0) : nullptr;
    ZevLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
    if (!element)
        return;
    // The node is needed as well as the element because the numbers found per polygon are indices
    // into the node's own materials.
    const ZevPolygonMaterials materials(element, node);
    std::fprintf(out, "    polygon materials");
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int number = materials.OfPolygon(mesh, p);
        // A negative number and a slot without a material both print "none", so the line keeps one
        // entry per polygon. With the node's materials "red" and "blue", the numbers 1, -1, 0 give
        // "blue" none "red".
        ZevSurfaceMaterial* material = number >= 0 ? node.GetMaterial(number) : nullptr;
        if (material)
            std::fprintf(out, " \"%s\"", material->GetName());
        else
            std::fprintf(out, " none");
    }
    std::fprintf(out, "\n");
}

void DumpMesh(std::FILE* out, ZevMesh& mesh)
{
    const int points = mesh.GetControlPointsCount();
    std::fprintf(out, "    mesh points %d polygons %d polygonVertices %d\n", points, mesh.GetPolygonCount(),
                 mesh.GetPolygonVertexCount());
    const ZevVector4* p = mesh.GetControlPoints();
    for (int i = 0; i < points; ++i)
        std::fprintf(out, "    v %.6g %.6g %.6g %.6g\n", p[i][0], p[i][1], p[i][2], p[i][3]);
    // One line per polygon with as many numbers as it has corners, so polygons of different sizes
    // can stand side by side.
    for (int f = 0; f < mesh.GetPolygonCount(); ++f) {
        std::fprintf(out, "    f");
        for (int k = 0; k < mesh.GetPolygonSize(f); ++k)
            std::fprintf(out, " %d", mesh.GetPolygonVertex(f, k));
        std::fprintf(out, "\n");
    }
    DumpLayerElements(out, mesh);
}

// Prints the node before its children and passes depth + 1 down, so the depths alone give the
// tree: 0, 1, 2, 1 means the third node is a child of the second and the fourth a child of the
// root.
void DumpNode(std::FILE* out, ZevNode& node, int depth)
{
    std::fprintf(out, "node %d \"%s\"", depth, node.GetName());
    ZevNodeAttribute* attribute = node.GetNodeAttribute();
    // A node without an attribute shows -1 as its type.
    std::fprintf(out, " attribute %d visible %d", attribute ? attribute->GetAttributeType() : -1,
                 node.GetVisibility() ? 1 : 0);
    DumpTriple(out, "T", node.LclTranslation.Get());
    DumpTriple(out, "R", node.LclRotation.Get());
    DumpTriple(out, "S", node.LclScaling.Get());
    std::fprintf(out, "\n");
    for (int m = 0; m < node.GetMaterialCount(); ++m) {
        ZevSurfaceMaterial* material = node.GetMaterial(m);
        // An empty slot is still printed, with an empty name, so the number on each line stays the
        // node's own material index.
        std::fprintf(out, "    material %d \"%s\"\n", m, material ? material->GetName() : "");
    }
    // The static casts check nothing, so the type number must be compared first; 4 leads to a mesh
    // and 5 to a NURBS surface. Another type adds no lines of its own and shows only as the number
    // on the node line.
    if (attribute && attribute->GetAttributeType() == 4) {
        DumpMesh(out, *static_cast<ZevMesh*>(attribute));
        DumpPolygonMaterials(out, node, *static_cast<ZevMesh*>(attribute));
    } else if (attribute && attribute->GetAttributeType() == 5) {
        auto* nurbs = static_cast<ZevNurbs*>(attribute);
        std::fprintf(out, "    nurbs points %d orders %d %d counts %d %d\n", nurbs->GetControlPointsCount(),
                     nurbs->GetUOrder(), nurbs->GetVOrder(), nurbs->GetUCount(), nurbs->GetVCount());
        DumpLayerElements(out, *nurbs);
    }
    for (int c = 0; c < node.GetChildCount(); ++c)
        DumpNode(out, *node.GetChild(c), depth + 1);
}

void DumpMaterials(std::FILE* out, ZevScene& scene)
{
    const int count = scene.GetSrcObjectCount<ZevSurfaceMaterial>();
    for (int i = 0; i < count; ++i) {
        ZevSurfaceMaterial* material = scene.GetSrcObject<ZevSurfaceMaterial>(i);
        std::fprintf(out, "material \"%s\" class %s", material->GetName(), material->GetClassId().GetName());
        // Each class test guards the cast below it, and each group is added to the same line. A
        // material that passes neither test shows only its name and class.
        if (material->GetClassId().Is(ZevSurfaceLambert::ClassId)) {
            auto* lambert = static_cast<ZevSurfaceLambert*>(material);
            DumpTriple(out, "Ka", lambert->Ambient.Get());
            std::fprintf(out, " %.6g", lambert->AmbientFactor.Get());
            DumpTriple(out, "Kd", lambert->Diffuse.Get());
            std::fprintf(out, " %.6g", lambert->DiffuseFactor.Get());
            DumpTriple(out, "Tc", lambert->TransparentColor.Get());
            std::fprintf(out, " %.6g", lambert->TransparencyFactor.Get());
        }
        if (material->GetClassId().Is(ZevSurfacePhong::ClassId)) {
            auto* phong = static_cast<ZevSurfacePhong*>(material);
            DumpTriple(out, "Ks", phong->Specular.Get());
            std::fprintf(out, " %.6g Ns %.6g", phong->SpecularFactor.Get(), phong->Shininess.Get());
        }
        std::fprintf(out, "\n");
    }
}

void DumpTextures(std::FILE* out, ZevScene& scene)
{
    const int count = scene.GetSrcObjectCount<ZevTexture>();
    for (int i = 0; i < count; ++i) {
        ZevTexture* texture = scene.GetSrcObject<ZevTexture>(i);
        std::fprintf(out, "texture \"%s\" class %s", texture->GetName(), texture->GetClassId().GetName());
        // Only a file texture has a file name to ask for, so the class is tested before the cast.
        if (texture->GetClassId().Is(ZevFileTexture::ClassId))
            std::fprintf(out, " file \"%s\"", static_cast<ZevFileTexture*>(texture)->GetFileName());
        std::fprintf(out, " alpha %.6g swap %d\n", texture->TextureAlpha.Get(), texture->GetSwapUV() ? 1 : 0);
    }
}

// What the curve drives: the property above the curve nodes that hold the
// curve on a channel (a layer holds a curve node by its root property).
ZevProperty DrivenProperty(ZevAnimCurve& curve)
{
    const ZevProperty channel = curve.GetDstProperty();
    ZevObject* holder = channel.IsValid() ? channel.GetZevObject() : nullptr;
    // Climbs from curve node to curve node until a property of something else is found. The limit
    // of 8 levels ends the walk even if curve nodes were connected in a ring.
    for (int depth = 0; depth < 8 && ZevIsOf(holder, ZevAnimCurveNode::ClassId); ++depth) {
        const ZevProperty& root = holder->GetRootProperty();
        ZevObject* above = nullptr;
        for (int d = 0; d < root.GetDstPropertyCount(); ++d) {
            const ZevProperty candidate = root.GetDstProperty(d);
            ZevObject* owner = candidate.GetZevObject();
            // A curve node above is remembered for the next round, the last one winning. Another
            // owner counts only when the connection is to a property other than its root, so a
            // layer is passed over: with connections to a layer's root and to a node's
            // translation, the translation is returned.
            if (ZevIsOf(owner, ZevAnimCurveNode::ClassId))
                above = owner;
            else if (owner && candidate != owner->GetRootProperty())
                return candidate;
        }
        holder = above;
    }
    // Reached when the climb finds no such property; the caller tests for validity and then leaves
    // "drives" out of the curve's line.
    return ZevProperty();
}

// Prints stacks, then curves with their keys, then takes, so a take stands apart from the stack
// whose name finds it.
void DumpAnimation(std::FILE* out, ZevScene& scene)
{
    const int stacks = scene.GetSrcObjectCount<ZevAnimStack>();
    for (int i = 0; i < stacks; ++i)
        std::fprintf(out, "stack \"%s\"\n", scene.GetSrcObject<ZevAnimStack>(i)->GetName());
    const int curves = scene.GetSrcObjectCount<ZevAnimCurve>();
    for (int i = 0; i < curves; ++i) {
        ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
        ZevAnimCurveNode* node = curve->GetDstObject<ZevAnimCurveNode>();
        // A curve with no curve node above it prints an empty node name, which keeps the fields of
        // the line in place.
        std::fprintf(out, "curve \"%s\" node \"%s\" keys %d", curve->GetName(), node ? node->GetName() : "",
                     curve->KeyGetCount());
        const ZevProperty driven = DrivenProperty(*curve);
        if (driven.IsValid())
            std::fprintf(out, " drives \"%s\" \"%s\"", driven.GetZevObject()->GetName(), driven.GetName().Buffer());
        std::fprintf(out, "\n");
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            std::fprintf(out, "    key %lld %.6g\n", static_cast<long long>(curve->KeyGetTime(k).Get()),
                         static_cast<double>(curve->KeyGetValue(k)));
    }
    // Takes are kept per stack name.
    for (int i = 0; i < stacks; ++i) {
        const ZevTakeInfo* take = scene.GetTakeInfo(ZevString(scene.GetSrcObject<ZevAnimStack>(i)->GetName()));
        // A stack without a take under its name prints nothing here.
        if (take)
            std::fprintf(out, "take \"%s\" %lld %lld\n", take->mName.Buffer(),
                         static_cast<long long>(take->mLocalTimeSpan.GetStart().Get()),
                         static_cast<long long>(take->mLocalTimeSpan.GetStop().Get()));
    }
}

void DumpNotifications(std::FILE* out, ZevManager& manager)
{
    ZevUserNotification* notification = manager.GetUserNotification();
    ZevNotificationEntry* entry =
        notification ? notification->GetEntry(ZevUserNotification::eFileReadOrWrite) : nullptr;
    if (!entry)
        return;
    for (int i = 0; i < entry->GetDetailCount(); ++i) {
        const ZevString* detail = entry->GetDetail(i);
        // Trimming works on a copy, so the manager's entry keeps its text; a missing detail prints
        // as an empty notification and the count of lines stays that of the details.
        ZevString text = detail ? *detail : ZevString();
        text = text.Trim(0);
        std::fprintf(out, "notification \"%s\"\n", text.Buffer());
    }
}

// The scene's information, when any of it is set.
void DumpDocumentInfo(std::FILE* out, ZevScene& scene)
{
    const ZevDocumentInfo* info = scene.GetDocumentInfo();
    if (!info)
        return;
    const ZevString* texts[] = {&info->mTitle,    &info->mSubject,  &info->mAuthor,
                                &info->mKeywords, &info->mRevision, &info->mComment};
    // Paired with texts by index, so an entry added to or moved in one array needs the same change
    // in the other.
    const char* labels[] = {"title", "subject", "author", "keywords", "revision", "comment"};
    bool any = false;
    for (const ZevString* text : texts)
        any = any || !text->IsEmpty();
    // One text that is set brings out all six, the empty ones as "". With only a title "A" the
    // line starts: document title "A" subject "".
    if (!any)
        return;
    std::fprintf(out, "document");
    for (size_t i = 0; i < std::size(texts); ++i)
        std::fprintf(out, " %s \"%s\"", labels[i], texts[i]->Buffer());
    std::fprintf(out, "\n");
}

} // namespace

void DumpScene(std::FILE* out, ZevManager& manager, ZevScene& scene)
{
    // A scene may have no root node; the other sections are still written.
    if (scene.GetRootNode())
        DumpNode(out, *scene.GetRootNode(), 0);
    DumpDocumentInfo(out, scene);
    DumpMaterials(out, scene);
    DumpTextures(out, scene);
    DumpAnimation(out, scene);
    DumpNotifications(out, manager);
}
