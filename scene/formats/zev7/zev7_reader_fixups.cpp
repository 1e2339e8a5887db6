// Fix-ups the read driver runs over a scene once every section is read:
// trimmed surfaces rebuild their regions, and layered textures of files
// before 7.2 take their layers' alphas from the layer textures.

#include "scene/animation/filters/zev_anim_curve_filter_time_shift_and_scale.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <set>
#include <vector>

// The criterion selects by class id, which is what makes the static_cast to the surface type
// valid. It works on surfaces connected to the scene's root property, so they must be connected
// before this runs.
void Zev7RebuildTrimSurfaceRegionsOf(ZevScene& scene)
{
    const ZevCriteria surfaces = ZevCriteria::ObjectType(ZevTrimNurbsSurface::ClassId);
    const ZevProperty& members = scene.GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(surfaces); ++i)
        static_cast<ZevTrimNurbsSurface*>(members.GetSrcObject(surfaces, i))->RebuildRegions();
}

// Walks the layered textures of the scene and, within each, the textures connected to it, copying
// one alpha per layer.
void Zev7TakeLayeredTextureAlphasOf(ZevScene& scene)
{
    const ZevCriteria layeredTextures = ZevCriteria::ObjectType(ZevLayeredTexture::ClassId);
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    const ZevProperty& members = scene.GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(layeredTextures); ++i) {
        ZevLayeredTexture* layered = static_cast<ZevLayeredTexture*>(members.GetSrcObject(layeredTextures, i));
        const ZevProperty& layers = layered->GetRootProperty();
        for (int k = 0; k < layers.GetSrcObjectCount(textures); ++k) {
            const ZevTexture* layer = static_cast<const ZevTexture*>(layers.GetSrcObject(textures, k));
            // The texture's place among the sources is also the layer's number: with alphas 0.5
            // and 1.0 on the first and second texture, layer 0 gets 0.5 and layer 1 gets 1.0. The
            // order of the connections must be settled by now.
            layered->SetTextureAlpha(k, layer->TextureAlpha.Get());
        }
    }
}

void Zev7FileReader::RebuildTrimSurfaceRegions(ZevScene* scene)
{
    if (scene)
        Zev7RebuildTrimSurfaceRegionsOf(*scene);
}

// Files before 7.2 kept each layer's alpha on the layer's texture.
void Zev7FileReader::ApplyLayeredTextureAlphas(ZevScene* scene)
{
    if (!scene)
        return;
    int major = 0, minor = 0, revision = 0;
    if (mImpl->importer)
        mImpl->importer->GetFileVersion(major, minor, revision);
    // Without an importer, or when it gives no major version, the version number of the field file
    // is split instead.
    if (major <= 0)
        ZevStreamFieldFile::SplitVersionNumber(mImpl->fieldFile->GetFileVersion(), major, minor, revision);
    if (major >= 7 && minor >= 2)
        return;
    Zev7TakeLayeredTextureAlphasOf(*scene);
}

// Works in two steps for each constraint: its kind selects the property names, then each named
// property has its destination object turned into its source. A property that is missing or has no
// destination is left alone, so running this twice does not turn a connection back.
void Zev7TurnConstrainedObjectConnectionsOf(ZevScene& scene)
{
    const ZevCriteria constraints = ZevCriteria::ObjectType(ZevConstraint::ClassId);
    const ZevProperty& members = scene.GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(constraints); ++i) {
        auto* constraint = static_cast<ZevConstraint*>(members.GetSrcObject(constraints, i));
        // Stays empty for the kinds not listed below, and the loop over the names then does
        // nothing.
        std::vector<const char*> names;
        switch (constraint->GetConstraintType()) {
        case ZevConstraint::ePosition:
        case ZevConstraint::eRotation:
        case ZevConstraint::eScale:
        case ZevConstraint::eAim: names = {"Constrained Object"}; break;
        case ZevConstraint::eParent: names = {"Constrained object (Child)"}; break;
        // An IK chain has two objects to turn, and each is handled on its own: a missing end joint
        // does not hold back the first joint.
        case ZevConstraint::eSingleChainIK: names = {"First Joint", "End Joint"}; break;
        default: break;
        }
        for (const char* name : names) {
            ZevProperty property = constraint->FindProperty(name);
            ZevObject* object = property.IsValid() ? property.GetDstObject() : nullptr;
            if (!object)
                continue;
            // The destination link goes before the source link is made, so the two objects are not
            // connected in both directions.
            property.DisconnectDstObject(object);
            if (property.NotifySetRequest()) {
                // Clears any sources the property had, which leaves the constrained object as its
                // only one.
                property.DisconnectAllSrcObject();
                property.ConnectSrcObject(object);
                property.SetValueInheritType(0);
                property.NotifySet();
            }
        }
    }
}

// Works out one shift, then applies it to the curves and the local span alike. For type 1 the
// shift is the offset itself. Otherwise it is the offset less the earliest start: offset 100 with
// animation from 30 to 80 gives 70, so the animation then runs from 100 to 150.
bool Zev7ApplyTakeImportOffset(ZevDocument* document, ZevAnimStack* stack, int offsetType, ZevTime offset)
{
    if (!document || !stack)
        return true;
    std::vector<ZevNode*> nodes;
    const int nodeCount = document->GetSrcObjectCount<ZevNode>();
    for (int i = 0; i < nodeCount; ++i)
        nodes.push_back(document->GetSrcObject<ZevNode>(i));
    int64_t shift = offset.Get();
    if (offsetType != 1) {
        // Starts inside out, with its start after its stop. The first span joined replaces both
        // ends, and if none is joined the order stays reversed, which the test below takes as
        // nothing animated.
        ZevTimeSpan interval{ZevTime{ZevTime::kInfinite}, ZevTime{ZevTime::kMinusInfinite}};
        // A node's interval covers its subtree: the tops cover every node.
        for (ZevNode* node : nodes) {
            if (node->GetParent())
                continue;
            ZevTimeSpan span;
            if (node->GetAnimationInterval(span, stack))
                interval.UnionAssignment(span);
        }
        // Nothing animated: there is no start to move.
        if (interval.GetStart() > interval.GetStop())
            return true;
        shift -= interval.GetStart().Get();
    }
    // Nothing would move, so the curves and the local span are not touched.
    if (shift == 0)
        return true;
    ZevAnimCurveFilterTimeShiftAndScale filter;
    filter.SetShift(ZevTime(shift));
    // Attributes animate with their nodes; a shared one moves once.
    std::set<ZevObject*> shifted;
    for (ZevNode* node : nodes) {
        for (ZevObject* object : {static_cast<ZevObject*>(node), static_cast<ZevObject*>(node->GetNodeAttribute())}) {
            // insert reports true only for an object not yet in the set, so an attribute shared by
            // three nodes is shifted once, not three times. A node without an attribute gives a
            // null, which is skipped.
            if (object && shifted.insert(object).second)
                filter.Apply(object, stack);
        }
    }
    // Both ends move by the same shift, so the span keeps its length and still lines up with the
    // moved keys.
    const ZevTimeSpan local = stack->GetLocalTimeSpan();
    stack->SetLocalTimeSpan(
        ZevTimeSpan(ZevTime(local.GetStart().Get() + shift), ZevTime(local.GetStop().Get() + shift)));
    return true;
}
