/*
 * Compares a scene with what a file format holds, as a ZevWrittenContent describes it, and words
 * the difference for the user. ZevNoteLeftOut finds the format's extension, has ZevWordLeftOut
 * build the lines and passes them on as notifications. ZevWordLeftOut first counts the nodes the
 * file lacks, then asks what the written nodes lose of their materials, textures and mesh layers,
 * and last which takes move but are left out. Each question walks the node tree anew, so the scene
 * must not change in between.
 */
#include "scene/formats/export/write_left_out.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/export/written_mesh_layers.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

#include <cctype>
#include <set>

namespace {

// The kinds of object counted, in the order the line names them.
enum Kind {
    // These values index both kKindWords and the counts in ZevWordLeftOut, so a new kind goes
    // before kKindCount and at the same place in kKindWords.
    kMesh,
    kSurface,
    kCurve,
    kJoint,
    kSkin,
    kBlendShape,
    kVertexCache,
    kCamera,
    kCameraSwitcher,
    kLight,
    kTarget,
    kMarker,
    kCachedEffect,
    kKindCount,
    // Shares its value with kKindCount and lies one past the end of both arrays, so it has to be
    // tested for before a kind is used as an index.
    kNoKind = kKindCount
};

const struct {
    const char* one;
    const char* many;
} kKindWords[kKindCount] = {
    {"mesh", "meshes"},
    {"surface", "surfaces"},
    {"curve", "curves"},
    {"joint", "joints"},
    {"skin", "skins"},
    {"blend shape", "blend shapes"},
    {"vertex cache", "vertex caches"},
    {"camera", "cameras"},
    {"camera switcher", "camera switchers"},
    {"light", "lights"},
    {"target", "targets"},
    {"marker", "markers"},
    {"cached effect", "cached effects"},
};

// Groups (nulls, level-of-detail groups, optical references) carry no
// object of their own: only their transform, which every format keeps in
// what it places (a file of meshes only says those that place nothing).
Kind KindOfNode(const ZevNode& node, const std::set<const ZevNode*>& targets)
{
    const ZevNodeAttribute* attribute = node.GetNodeAttribute();
    if (!attribute)
        return kNoKind;
    switch (attribute->GetAttributeType()) {
    case ZevNodeAttribute::eMesh:
        return kMesh;
    case ZevNodeAttribute::eNurbs:
    case ZevNodeAttribute::ePatch:
    case ZevNodeAttribute::eTrimNurbsSurface:
    case ZevNodeAttribute::eNurbsSurface:
    case ZevNodeAttribute::eSubDiv:
        return kSurface;
    case ZevNodeAttribute::eNurbsCurve:
    case ZevNodeAttribute::eBoundary:
    case ZevNodeAttribute::eLine:
        return kCurve;
    case ZevNodeAttribute::eSkeleton:
        return kJoint;
    case ZevNodeAttribute::eCamera:
    case ZevNodeAttribute::eCameraStereo:
        return kCamera;
    case ZevNodeAttribute::eCameraSwitcher:
        return kCameraSwitcher;
    case ZevNodeAttribute::eLight:
        return kLight;
    case ZevNodeAttribute::eMarker:
    case ZevNodeAttribute::eOpticalMarker:
        // The type alone cannot tell a target from a marker; what counts is whether another node
        // names this one as its target, which the caller has gathered beforehand.
        return targets.count(&node) ? kTarget : kMarker;
    case ZevNodeAttribute::eCachedEffect:
        return kCachedEffect;
    // Nodes that end up here are not counted by kind, but CountBareNodes may still report them.
    default:
        return kNoKind;
    }
}

std::string CountedWord(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Counted(int count, Kind kind)
{
    return CountedWord(count, kKindWords[kind].one, kKindWords[kind].many);
}

// Nodes and their objects, where the writers find what they write.
template <typename Visit>
void VisitNodes(ZevScene& scene, Visit visit)
{
    ZevNode* root = scene.GetRootNode();
    if (!root)
        return;
    root->VisitSubtree([&](ZevNode* node) {
        // The root is left out, so it is never counted as a node the file lacks.
        if (node != root)
            visit(*node);
    });
}

// Compares each key's value with the first. Keys of 5, 5, 5 hold still and 5, 5, 6 move; what
// tangents do between equal keys is not looked at.
bool CurveMoves(const ZevAnimCurve* curve)
{
    const int keys = curve ? curve->KeyGetCount() : 0;
    for (int k = 1; k < keys; ++k) {
        if (curve->KeyGetValue(k) != curve->KeyGetValue(0))
            return true;
    }
    return false;
}

// Follows each property to its curve nodes, keeps those that belong to one of the given layers,
// and looks for a moving curve in their channels. An empty layer list makes everything stand
// still.
bool ObjectMoves(const ZevObject& object, const std::vector<const ZevAnimLayer*>& layers)
{
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        const int count = property.GetSrcObjectCount(curveNodes);
        for (int i = 0; i < count; ++i) {
            const auto* curveNode = static_cast<const ZevAnimCurveNode*>(property.GetSrcObject(curveNodes, i));
            bool onTake = false;
            // One property can have curve nodes from several takes, so membership in the layers
            // decides. A null curve node never counts as a member, which is what allows the
            // dereference further down.
            for (const ZevAnimLayer* layer : layers)
                onTake = onTake || (curveNode && layer->HasMember(curveNode));
            if (!onTake)
                continue;
            for (unsigned int channel = 0; channel < curveNode->GetChannelsCount(); ++channel) {
                for (int c = 0; c < curveNode->GetCurveCount(channel); ++c) {
                    if (CurveMoves(curveNode->GetCurve(channel, static_cast<unsigned int>(c))))
                        return true;
                }
            }
        }
    }
    // Reached when curves are missing, belong to other takes or keep a constant value.
    return false;
}

// The nodes of no kind counted that place nothing the file holds: every
// node below them is one too. Children come after their parent in the
// walk, so walking it backwards meets them first.
int CountBareNodes(ZevScene& scene, const ZevWrittenContent& content, const std::set<const ZevNode*>& targets)
{
    // The walk goes into a flat list first because it has to be read from the end.
    std::vector<ZevNode*> nodes;
    VisitNodes(scene, [&nodes](ZevNode& node) { nodes.push_back(&node); });
    std::set<const ZevNode*> placing;
    int bare = 0;
    for (auto at = nodes.rbegin(); at != nodes.rend(); ++at) {
        const ZevNode& node = **at;
        bool places = content.writesNode && content.writesNode(node);
        // The children were judged earlier in the backward walk. For a group over a written mesh,
        // the mesh is already in placing, so the group places something as well; a group over an
        // empty null finds nothing and both count as bare.
        for (int i = 0; i < node.GetChildCount() && !places; ++i)
            places = placing.count(node.GetChild(i)) > 0;
        // A node that places nothing but is of a counted kind is passed over here, since the
        // counts by kind already report it.
        if (places)
            placing.insert(&node);
        else if (KindOfNode(node, targets) == kNoKind)
            ++bare;
    }
    return bare;
}

template <typename T>
int CountOf(const ZevScene& scene)
{
    return scene.GetSrcObjectCount<T>();
}

// What the written nodes lose of their materials and meshes.
struct DroppedDetails {
    // Sets, so that a material or texture shared by several nodes counts once.
    std::set<const ZevSurfaceMaterial*> unusedMaterials;
    std::set<const ZevSurfaceMaterial*> namedMaterials;
    std::set<const ZevTexture*> textures;
    // These counters go up once per written node, not once per distinct geometry.
    int meshesWithOwnNormals = 0;
    int meshesWithUVs = 0;
    int meshesWithColours = 0;
    int smoothedMeshes = 0;
};

// A texture with a picture or a description of its own; a layered texture
// stands for its layers, a bare one for nothing.
void CollectTexture(ZevTexture* texture, std::set<const ZevTexture*>& visited, std::set<const ZevTexture*>& found)
{
    // The insertion fails for a texture met before. That spares shared textures a second walk and
    // ends the recursion should layered textures refer back to each other.
    if (!texture || !visited.insert(texture).second)
        return;
    if (texture->GetClassId().Is(ZevLayeredTexture::ClassId)) {
        for (int i = 0; i < texture->GetSrcObjectCount<ZevTexture>(); ++i)
            CollectTexture(texture->GetSrcObject<ZevTexture>(i), visited, found);
        return;
    }
    if (texture->GetClassId().Is(ZevFileTexture::ClassId) || texture->GetClassId().Is(ZevProceduralTexture::ClassId))
        found.insert(texture);
}

// The textures of the node's materials' channels, and those its geometry's
// layers hold when they were not connected to the materials.
void CollectTexturesOfNode(ZevNode& node, std::set<const ZevTexture*>& visited, std::set<const ZevTexture*>& found)
{
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    for (int m = 0; m < node.GetMaterialCount(); ++m) {
        const ZevSurfaceMaterial* material = node.GetMaterial(m);
        if (!material)
            continue;
        // Textures hang on the material's properties, so each property is asked rather than a
        // fixed list of channels.
        for (ZevProperty property = material->GetFirstProperty(); property.IsValid();
             property = material->GetNextProperty(property)) {
            for (int i = 0; i < property.GetSrcObjectCount(textures); ++i)
                CollectTexture(static_cast<ZevTexture*>(property.GetSrcObject(textures, i)), visited, found);
        }
    }
    ZevNodeAttribute* attribute = node.GetNodeAttribute();
    // Layer textures exist on layer containers alone; for other attributes the materials' textures
    // are all there is.
    if (!attribute || !attribute->GetClassId().Is(ZevLayerContainer::ClassId))
        return;
    const auto& geometry = static_cast<const ZevLayerContainer&>(*attribute);
    for (int layer = 0; layer < geometry.GetLayerCount(); ++layer) {
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            // A texture also connected to a material was visited above and is not added twice.
            for (int i = 0; i < geometry.GetTextureCount(layer, channel); ++i)
                CollectTexture(geometry.GetTexture(i, layer, channel), visited, found);
        }
    }
}

// Whether some polygon or edge of the geometry belongs to a smoothing group.
bool HasSmoothingGroups(ZevNodeAttribute* attribute)
{
    if (!attribute || !attribute->GetClassId().Is(ZevLayerContainer::ClassId))
        return false;
    auto& geometry = static_cast<ZevLayerContainer&>(*attribute);
    for (int layer = 0; layer < geometry.GetLayerCount(); ++layer) {
        ZevLayerElementSmoothing* smoothing = geometry.GetLayer(layer)->GetSmoothing();
        if (!smoothing)
            continue;
        auto& values = smoothing->GetDirectArray();
        for (int i = 0; i < values.GetCount(); ++i) {
            // Zero stands for no group, so a smoothing layer filled with zeros does not count.
            if (values.GetAt(i) != 0)
                return true;
        }
    }
    return false;
}

// Names the toolkit makes up rather than reads: the stand-in a reader or
// the material converter gives a mesh without material ("<node>Mat"), and
// the DXF reader's material of a colour ("Material<n>"). They say nothing
// that the node's name, or the colour, does not.
bool IsMadeUpMaterialName(const ZevSurfaceMaterial& material, const ZevNode& node)
{
    const std::string name = material.GetName() ? material.GetName() : "";
    // A node called Box makes BoxMat a made-up name; a null node name counts as empty.
    if (name == std::string(node.GetName() ? node.GetName() : "") + "Mat")
        return true;
    const std::string colour = "Material";
    // "Material12" passes. "Material" alone fails the length test, and "Material.001" fails
    // because the dot is not a digit.
    return name.size() > colour.size() && name.compare(0, colour.size(), colour) == 0 &&
           name.find_first_not_of("0123456789", colour.size()) == std::string::npos;
}

// Whether the geometry has a UV set that maps something the file does
// not hold.
bool DropsUVs(ZevLayerContainer& geometry, ZevWrittenContent::UVSets held)
{
    if (held == ZevWrittenContent::UVSets::kAll)
        return false;
    ZevLayerElementUV* written = nullptr;
    // With kFirst, the diffuse set of layer 0 is taken as the one the file holds. It stays null
    // when the file holds no UVs or the geometry has no such set.
    if (held == ZevWrittenContent::UVSets::kFirst && geometry.GetLayerCount() > 0)
        written = geometry.GetLayer(0)->GetUVs(ZevLayerElement::TextureDiffuse);
    for (int layer = 0; layer < geometry.GetLayerCount(); ++layer) {
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            ZevLayerElementUV* set = geometry.GetLayer(layer)->GetUVs(channel);
            // A set counts as lost when it maps something and is neither the written set nor equal
            // to it in content. With no written set, the first set that maps something settles it.
            if (set && set != written && ZevUVSetMaps(*set) && !(written && ZevSameUVSet(*set, *written)))
                return true;
        }
    }
    return false;
}

void CollectDroppedLayers(ZevNodeAttribute* attribute, const ZevWrittenContent& content, DroppedDetails& dropped)
{
    if (!attribute || !attribute->GetClassId().Is(ZevLayerContainer::ClassId))
        return;
    auto& geometry = static_cast<ZevLayerContainer&>(*attribute);
    // The class is tested before the cast because the normals check needs a real mesh, while the
    // tests below work on any layer container.
    if (content.dropsNormals && attribute->GetClassId().Is(ZevMesh::ClassId) &&
        ZevHasOwnNormals(static_cast<ZevMesh&>(geometry)))
        ++dropped.meshesWithOwnNormals;
    if (DropsUVs(geometry, content.uvSetsHeld))
        ++dropped.meshesWithUVs;
    if (content.dropsVertexColours && ZevHasVertexColours(geometry))
        ++dropped.meshesWithColours;
    if (content.dropsSmoothingGroups && HasSmoothingGroups(attribute))
        ++dropped.smoothedMeshes;
}

DroppedDetails CollectDroppedDetails(ZevScene& scene, const ZevWrittenContent& content)
{
    DroppedDetails dropped;
    // Without this callback no node counts as written, so there is nothing whose details could be
    // lost; the nodes themselves are reported by kind.
    if (!content.writesNode)
        return dropped;
    // Kept outside the walk so that textures are recognised across nodes as well as within one.
    std::set<const ZevTexture*> visited;
    std::set<const ZevTexture*> textures;
    VisitNodes(scene, [&](ZevNode& node) {
        if (!content.writesNode(node))
            return;
        for (int m = 0; m < node.GetMaterialCount(); ++m) {
            const ZevSurfaceMaterial* material = node.GetMaterial(m);
            // A material dropped as a whole goes in the first set, and the else keeps this visit
            // from also listing its name as lost.
            if (material && content.dropsMaterial && content.dropsMaterial(*material))
                dropped.unusedMaterials.insert(material);
            else if (material && content.dropsMaterialNames && !IsMadeUpMaterialName(*material, node))
                dropped.namedMaterials.insert(material);
        }
        if (content.dropsTexture)
            CollectTexturesOfNode(node, visited, textures);
        CollectDroppedLayers(node.GetNodeAttribute(), content, dropped);
    });
    // The texture set stays empty when content has no dropsTexture, so the loop never calls an
    // unset callback.
    for (const ZevTexture* texture : textures) {
        if (content.dropsTexture(*texture))
            dropped.textures.insert(texture);
    }
    return dropped;
}

std::string OfMeshes(const char* what, int meshes)
{
    return std::string("the ") + what + " of " + CountedWord(meshes, "mesh", "meshes");
}

// Appends one phrase per kind of loss. The order of the tests is the order in which the user reads
// them.
void WordDroppedDetails(const DroppedDetails& dropped, std::vector<std::string>& notWritten,
                        ZevWrittenContent::UVSets uvSetsHeld)
{
    if (!dropped.unusedMaterials.empty())
        notWritten.push_back(CountedWord(static_cast<int>(dropped.unusedMaterials.size()),
                                         "material no polygon uses", "materials no polygon uses"));
    if (!dropped.namedMaterials.empty())
        notWritten.push_back(
            CountedWord(static_cast<int>(dropped.namedMaterials.size()), "material name", "material names"));
    if (!dropped.textures.empty())
        notWritten.push_back(CountedWord(static_cast<int>(dropped.textures.size()), "texture", "textures"));
    if (dropped.meshesWithOwnNormals > 0)
        notWritten.push_back(OfMeshes("normals", dropped.meshesWithOwnNormals));
    if (dropped.meshesWithUVs > 0) {
        // If the file holds one UV set, just the additional ones are lost; otherwise the phrase
        // speaks of the UVs as a whole.
        const bool holdsOne = uvSetsHeld == ZevWrittenContent::UVSets::kFirst;
        notWritten.push_back(OfMeshes(holdsOne ? "extra UV sets" : "UVs", dropped.meshesWithUVs));
    }
    if (dropped.meshesWithColours > 0)
        notWritten.push_back(OfMeshes("vertex colours", dropped.meshesWithColours));
    // Goes through the exported function so that the phrase is worded in one place.
    if (dropped.smoothedMeshes > 0)
        notWritten.push_back(ZevWordSmoothingGroups(dropped.smoothedMeshes));
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string line;
    // The separator depends on the line so far: "2 lights" and "1 texture" become "2 lights, 1
    // texture", and an empty list gives an empty line.
    for (const std::string& word : words)
        line += (line.empty() ? "" : ", ") + word;
    return line;
}

std::string Quoted(const char* name)
{
    return ZevQuotedInNote(name ? name : "").Buffer();
}

// The take's name, when the file drops it and its reader names the take
// otherwise; an empty name is none to lose.
bool DropsTakeName(const ZevWrittenContent& content, bool takeMoves)
{
    // The name matters only for a moving take that the file holds, and only when it is known what
    // a reader will call it.
    if (!content.holdsMotion || !content.take || !content.takeNameRead || !takeMoves)
        return false;
    const char* name = content.take->GetName();
    return name && name[0] != '\0' && *content.takeNameRead != name;
}

bool HasSceneInformation(const ZevScene& scene)
{
    const ZevDocumentInfo* info = scene.GetDocumentInfo();
    // One filled field of the six is enough; a document info with all of them empty has nothing to
    // lose.
    return info && !(info->mTitle.IsEmpty() && info->mSubject.IsEmpty() && info->mAuthor.IsEmpty() &&
                     info->mKeywords.IsEmpty() && info->mRevision.IsEmpty() && info->mComment.IsEmpty());
}

} // namespace

std::string ZevWordSmoothingGroups(int meshes)
{
    return OfMeshes("smoothing groups", meshes);
}

std::string ZevTakeNameOfFile(const char* path)
{
    return ZevPathUtils::GetFileName(path ? path : "", false).Buffer();
}

namespace {

std::vector<const ZevAnimLayer*> LayersOf(const ZevAnimStack& stack)
{
    std::vector<const ZevAnimLayer*> layers;
    const ZevCriteria layerType = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    for (int i = 0; i < stack.GetMemberCount(layerType); ++i)
        layers.push_back(static_cast<const ZevAnimLayer*>(stack.GetMember(layerType, i)));
    return layers;
}

// The materials of the scene's nodes some take moves; each once.
std::set<const ZevSurfaceMaterial*> MovingMaterials(ZevScene& scene, const ZevAnimStack* only)
{
    // Gathers the layers of the take given in only, or of every take when it is null, into one
    // list, so each material is tested against all of them at once.
    std::vector<const ZevAnimLayer*> layers;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimStack>(); ++i) {
        const ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (!only || stack == only) {
            const std::vector<const ZevAnimLayer*> own = LayersOf(*stack);
            layers.insert(layers.end(), own.begin(), own.end());
        }
    }
    std::set<const ZevSurfaceMaterial*> seen;
    std::set<const ZevSurfaceMaterial*> moving;
    // Materials are reached through nodes, so one that no node uses is not counted even if it is
    // animated.
    VisitNodes(scene, [&](const ZevNode& node) {
        for (int m = 0; m < node.GetMaterialCount(); ++m) {
            const ZevSurfaceMaterial* material = node.GetMaterial(m);
            // The insertion comes before the costlier animation test, so a material shared by many
            // nodes is examined once.
            if (material && seen.insert(material).second && ObjectMoves(*material, layers))
                moving.insert(material);
        }
    });
    return moving;
}

} // namespace

// A take moves when a node, a node's attribute or a node's material has a curve on one of its
// layers whose values change. A null take does not move.
bool ZevTakeMoves(ZevScene& scene, const ZevAnimStack* stack)
{
    if (!stack)
        return false;
    const std::vector<const ZevAnimLayer*> layers = LayersOf(*stack);
    bool moves = false;
    VisitNodes(scene, [&](const ZevNode& node) {
        // The walk itself goes on to the end, so once the answer is known the remaining nodes
        // return at once.
        if (moves)
            return;
        const ZevNodeAttribute* attribute = node.GetNodeAttribute();
        // The attribute is asked separately because its animated properties are its own and not
        // the node's.
        moves = ObjectMoves(node, layers) || (attribute && ObjectMoves(*attribute, layers));
    });
    // The materials are searched only if no node or attribute was found moving.
    return moves || !MovingMaterials(scene, stack).empty();
}

std::vector<std::string> ZevWordLeftOut(ZevScene& scene, const ZevWrittenContent& content, const std::string& extension)
{
    // Must be complete before any call of KindOfNode, as a target can come earlier in the tree
    // than the node that aims at it.
    std::set<const ZevNode*> targets;
    VisitNodes(scene, [&targets](const ZevNode& node) {
        if (const ZevNode* target = node.GetTarget())
            targets.insert(target);
    });
    int counts[kKindCount] = {};
    VisitNodes(scene, [&](const ZevNode& node) {
        const Kind kind = KindOfNode(node, targets);
        // Without a writesNode callback every node of a known kind counts as left out.
        if (kind != kNoKind && !(content.writesNode && content.writesNode(node)))
            ++counts[kind];
    });
    // Deformers are not nodes, so they are counted over the scene as a whole. KindOfNode never
    // returns these three kinds, so the assignments overwrite no earlier count.
    if (!content.holdsDeformers) {
        counts[kSkin] = CountOf<ZevSkin>(scene);
        counts[kBlendShape] = CountOf<ZevBlendShape>(scene);
        counts[kVertexCache] = CountOf<ZevVertexCacheDeformer>(scene);
    }

    std::vector<std::string> notWritten;
    // Going by the enum's values gives the phrases its order, and kinds with a count of zero are
    // not mentioned.
    for (int kind = 0; kind < kKindCount; ++kind) {
        if (counts[kind] > 0)
            notWritten.push_back(Counted(counts[kind], static_cast<Kind>(kind)));
    }
    if (const int bare = content.holdsBareNodes ? 0 : CountBareNodes(scene, content, targets))
        notWritten.push_back(CountedWord(bare, "node without a mesh", "nodes without a mesh"));
    // Covers losses within nodes that are written, whereas the counts above cover nodes that are
    // not.
    WordDroppedDetails(CollectDroppedDetails(scene, content), notWritten, content.uvSetsHeld);
    // Phrases the writer prepared itself go in unchanged, ahead of those about animation and scene
    // information.
    notWritten.insert(notWritten.end(), content.dropped.begin(), content.dropped.end());

    std::vector<std::string> otherTakes;
    bool moves = false;
    bool takeMoves = false;
    const int stacks = scene.GetSrcObjectCount<ZevAnimStack>();
    for (int i = 0; i < stacks; ++i) {
        const ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        // A take that holds everything still loses nothing when it is left out, so it is neither
        // listed nor counted as motion.
        if (!ZevTakeMoves(scene, stack))
            continue;
        moves = true;
        // When content names no take, every moving take lands in this list.
        if (stack != content.take)
            otherTakes.push_back(Quoted(stack->GetName()));
        else
            takeMoves = true;
    }
    if (DropsTakeName(content, takeMoves))
        notWritten.push_back("the take's name " + Quoted(content.take->GetName()));
    // A format without motion gets this one phrase in place of a list of takes.
    if (moves && !content.holdsMotion)
        notWritten.push_back("the animation");
    if (content.holdsMotion && content.dropsMaterialAnimation) {
        // The null asks for the materials of all takes, not just the written one, each counted
        // once.
        if (const int materials = int(MovingMaterials(scene, nullptr).size()))
            notWritten.push_back("the animation of " + CountedWord(materials, "material", "materials"));
    }
    if (content.dropsSceneInformation && HasSceneInformation(scene))
        notWritten.push_back("the scene information");

    std::vector<std::string> lines;
    // The extension comes without its dot.
    const std::string file = "." + extension;
    // For the extension obj, two unwritten lights and a format of meshes only, this reads "not
    // written: 2 lights (.obj holds meshes only)".
    if (!notWritten.empty())
        lines.push_back("not written: " + Joined(notWritten) + " (" + file + " holds " + content.holds + ")");
    // Needs a written take to name; for a file without motion the phrase about the animation has
    // already covered the others.
    if (content.holdsMotion && content.take && !otherTakes.empty())
        lines.push_back("wrote take " + Quoted(content.take->GetName()) + "; left out " + Joined(otherTakes));
    // These surfaces did reach the file in another form, so they get a line of their own instead
    // of joining the unwritten ones.
    if (content.surfacesAsTriangles > 0) {
        lines.push_back("written as triangles: " + std::to_string(content.surfacesAsTriangles) +
                        (content.surfacesAsTriangles == 1 ? " surface (" : " surfaces (") + file + " holds " +
                        content.holds + ")");
    }
    // The format's mark for a gap is the origin itself, so a real position there cannot be told
    // from a gap once written.
    if (content.originGaps > 0) {
        lines.push_back("written as gaps: " + std::to_string(content.originGaps) +
                        (content.originGaps == 1 ? " position" : " positions") + " at exactly (0, 0, 0) (" + file +
                        " writes a gap as 0 0 0)");
    }
    return lines;
}

// A starting description for formats that hold nothing but meshes. Fields not set here keep their
// defaults, and a writer can adjust the returned copy.
ZevWrittenContent ZevMeshesOnlyContent()
{
    ZevWrittenContent content;
    content.holds = "meshes only";
    content.writesNode = [](const ZevNode& node) {
        const ZevNodeAttribute* attribute = node.GetNodeAttribute();
        // Surfaces and curves do not pass this test; a writer that converts them has to supply a
        // callback of its own.
        return attribute && attribute->GetAttributeType() == ZevNodeAttribute::eMesh;
    };
    content.dropsSmoothingGroups = true;
    content.dropsVertexColours = true;
    content.dropsSceneInformation = true;
    // Makes ZevWordLeftOut report groups and other nodes that have no mesh below them.
    content.holdsBareNodes = false;
    return content;
}

void ZevNoteLeftOut(ZevFileWriter& writer, ZevScene& scene, const ZevWrittenContent& content)
{
    ZevManager& manager = writer.GetManager();
    const ZevIOPluginRegistry* registry = manager.GetIOPluginRegistry();
    // A missing registry or an unregistered writer leaves the extension empty; the lines are still
    // written, with a bare dot for the format.
    const char* registered = registry ? registry->GetWriterFormatExtension(writer.GetWriterId()) : nullptr;
    std::string extension = registered ? registered : "";
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each line becomes its own notification detail; a scene the file holds in full yields no
    // lines and adds nothing.
    for (const std::string& line : ZevWordLeftOut(scene, content, extension))
        ZevAddFileNotification(manager, line.c_str());
}
