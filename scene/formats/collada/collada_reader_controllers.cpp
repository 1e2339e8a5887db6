// Skin and morph controllers: skins are built once the whole visual scene
// exists (their joints name nodes), morphs at once.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/formats/collada/collada_element_text.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_sources.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// The values of a reals source, checked against its text.
bool ReadControllerReals(const xmlNode* source, ZevArray<double>& values)
{
    const ColladaSourceData data(source, ColladaSourceKind::Reals);
    const long long wanted = data.CheckedValueCount();
    if (wanted < 0)
        return false;
    // Some writers leave fewer values than count x stride: take what is there.
    values.Clear();
    ZevArray<double> all;
    const long long present = (static_cast<long long>(data.GetLength()) + 1) / 2;
    if (!all.SetCount(static_cast<int>(present > wanted ? wanted : present)))
        return false;
    const int written = all.GetCount() > 0
                            ? ColladaSupport::CopyReals(data.GetText(), data.GetLength(), all.GetAt(0), all.GetCount(), 0, 1, 1, 0, 1,
                                                        1, 0.0)
                            : 0;
    for (int i = 0; i < written; ++i)
        values.Add(all[i]);
    return true;
}

} // namespace

ZevGeometry* ColladaFileReader::ReadController(const ZevString& id, ZevStringList& symbols)
{
    ColladaLibraryEntry* entry = FindEntry(id);
    if (!entry || !ColladaSupport::IsNamed(entry->element, "controller"))
        return nullptr;
    if (entry->object)
        return entry->object->GetClassId().Is(ZevGeometry::ClassId) ? static_cast<ZevGeometry*>(entry->object)
                                                                    : nullptr;
    // A controller built on itself would never end.
    if (mControllersInProgress.Find(id) || mControllersInProgress.GetCount() >= kMaximumNesting) {
        ReportError(ZevString("The <controller> element with ID \"") + id +
                    "\" refers to itself or is nested too deep; it is skipped.");
        return nullptr;
    }
    mControllersInProgress.Insert(id, true);
    ZevGeometry* result = nullptr;
    if (xmlNode* morph = ColladaSupport::FindChildElement(entry->element, "morph")) {
        result = ReadMorph(morph, symbols);
    } else if (xmlNode* skin = ColladaSupport::FindChildElement(entry->element, "skin")) {
        const ZevString source = ColladaSupport::GetSourceReference(skin);
        result = ReadController(source, symbols);
        if (!result)
            result = ReadGeometry(source, symbols);
        if (result)
            mSkins.Insert(id, skin).node->value = skin;
    }
    mControllersInProgress.RemoveKey(id);
    entry->object = result;
    return result;
}

ZevGeometry* ColladaFileReader::ReadMorph(xmlNode* morph, ZevStringList& symbols)
{
    if (!ColladaSupport::IsNamed(morph, "morph"))
        return nullptr;
    const ZevString source = ColladaSupport::GetSourceReference(morph);
    if (ZevGeometry* base = ReadController(source, symbols))
        return base;
    ZevGeometry* base = ReadGeometry(source, symbols);
    if (!base)
        return nullptr;
    ZevBlendShape* blendShape = ZevBlendShape::Create(mScene, "");
    if (!blendShape)
        return base;
    base->AddDeformer(blendShape);
    xmlNode* targets = ColladaSupport::FindChildElement(morph, "targets");
    const xmlNode* targetSource = ColladaSupport::FindInputSource(targets, "MORPH_TARGET", mSources);
    const xmlNode* weightSource = ColladaSupport::FindInputSource(targets, "MORPH_WEIGHT", mSources);
    if (!targetSource || !weightSource)
        return base;
    const ColladaSourceData names(targetSource, ColladaSourceKind::Names);
    ZevArray<double> weights;
    ReadControllerReals(weightSource, weights);
    const char* cursor = names.GetText();
    ZevString word;
    for (int i = 0; i < weights.GetCount() && ColladaSupport::ParseToken(cursor, word, &cursor); ++i) {
        ZevGeometry* target = ReadGeometry(word, symbols);
        if (!target || target == base)
            continue;
        ZevShape* shape = ZevShape::Create(mScene, target->GetName());
        if (!shape)
            continue;
        // The target's points copied whole, over storage never zeroed.
        const int count = target->GetControlPointsCount();
        const ZevVector4* points = target->GetControlPoints();
        shape->InitControlPointsForOverwrite(count);
        if (count > 0 && points && shape->GetControlPoints() && shape->GetControlPointsCount() == count) {
            std::memcpy(static_cast<void*>(shape->GetControlPoints()), points, sizeof(ZevVector4) * static_cast<size_t>(count));
        } else {
            shape->InitControlPoints(count);
            for (int p = 0; points && p < count; ++p)
                shape->SetControlPointAt(points[p], p);
        }
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(mScene, "");
        if (!channel)
            continue;
        blendShape->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape, 100.0);
        channel->DeformPercent.Set(weights[i] * 100.0);
        ReadWeightAnimation(channel->DeformPercent, ColladaSupport::GetAttribute(weightSource, "id"), i);
    }
    return base;
}

bool ColladaFileReader::ReadSkin(xmlNode* skin)
{
    xmlNode* controller = skin->parent;
    ZevSkin* skinObject = ZevSkin::Create(mScene, "");
    if (!skinObject)
        return false;
    ColladaSupport::SetNameAndColladaId(skinObject, ColladaSupport::GetAttribute(controller, "name"),
                                        ColladaSupport::GetAttribute(controller, "id"));
    ColladaLibraryEntry* entry = FindEntry(ColladaSupport::GetSourceReference(skin));
    if (!entry || !entry->object || !entry->object->GetClassId().Is(ZevGeometry::ClassId))
        return false;
    auto* geometry = static_cast<ZevGeometry*>(entry->object);
    xmlNode* joints = ColladaSupport::FindChildElement(skin, "joints");
    const xmlNode* jointSource = ColladaSupport::FindInputSource(joints, "JOINT", mSources);
    ZevArray<ZevCluster*> clusters;
    if (jointSource) {
        const ColladaSourceData names(jointSource, ColladaSourceKind::Names);
        const char* cursor = names.GetText();
        ZevString word;
        while (ColladaSupport::ParseToken(cursor, word, &cursor)) {
            const auto* found = names.idrefs ? mNodes.Find(word) : mSidNodes.Find(word);
            ZevNode* joint = found ? found->value : nullptr;
            if (!joint)
                ReportError(ZevString(names.idrefs ? "There is no joint element with ID \""
                                                   : "There is no joint element with SID \"") +
                            word + "\"");
            ZevCluster* cluster = ZevCluster::Create(mScene, word);
            if (!cluster)
                continue;
            cluster->SetLinkMode(0);
            if (joint)
                cluster->SetLink(joint);
            clusters.Add(cluster);
            skinObject->AddCluster(cluster);
        }
    }
    if (xmlNode* vertexWeights = ColladaSupport::FindChildElement(skin, "vertex_weights")) {
        int vertexCount = 0;
        ColladaSupport::ParseInt(ColladaSupport::GetAttribute(vertexWeights, "count"), vertexCount);
        ZevArray<double> weights;
        if (const xmlNode* weightSource = ColladaSupport::FindInputSource(vertexWeights, "WEIGHT", mSources))
            ReadControllerReals(weightSource, weights);
        // Read in place: the index lists may be long.
        const ColladaElementText vcountText(ColladaSupport::FindChildElement(vertexWeights, "vcount"));
        const ColladaElementText vText(ColladaSupport::FindChildElement(vertexWeights, "v"));
        const char* vcount = vcountText.GetText();
        const char* v = vText.GetText();
        const int points = geometry->GetControlPointsCount();
        bool badWeight = false;
        for (int i = 0; i < vertexCount; ++i) {
            int n = 0;
            if (!ColladaSupport::ParseInt(vcount, n, &vcount) || n < 0)
                break;
            for (int k = 0; k < n; ++k) {
                int j = 0, w = 0;
                if (!ColladaSupport::ParseInt(v, j, &v) || !ColladaSupport::ParseInt(v, w, &v)) {
                    i = vertexCount;
                    break;
                }
                double weight = 0.0;
                if (w < 0 || w >= weights.GetCount())
                    badWeight = true;
                else
                    weight = weights[w];
                if (j >= 0 && j < clusters.GetCount() && i < points)
                    clusters[j]->AddControlPointIndex(i, weight);
            }
        }
        if (badWeight)
            mStatus->SetCode(1, "Bad weight index detected");
    }
    geometry->AddDeformer(skinObject);
    ZevAffineMatrix bindShape;
    if (xmlNode* matrix = ColladaSupport::FindChildElement(skin, "bind_shape_matrix"))
        ColladaSupport::ParseMatrix(ColladaSupport::GetElementText(matrix), bindShape);
    const xmlNode* inverseSource = ColladaSupport::FindInputSource(joints, "INV_BIND_MATRIX", mSources);
    if (clusters.GetCount() == 0 || !inverseSource)
        return true;
    const ColladaSourceData inverse(inverseSource, ColladaSourceKind::Reals);
    for (int n = 0; n < geometry->GetNodeCount(); ++n) {
        ZevNode* node = geometry->GetNode(n);
        ZevPose* pose = ZevPose::Create(mScene, "");
        if (!node || !pose)
            continue;
        pose->SetIsBindPose(true);
        pose->SetName(node->GetName());
        pose->Add(node, ZevMatrix(bindShape * node->EvaluateGlobalTransform()), false, true);
        const char* cursor = inverse.GetText();
        for (int k = 0; k < clusters.GetCount() && cursor; ++k) {
            ZevAffineMatrix matrix;
            if (!ColladaSupport::ParseMatrix(cursor, matrix, &cursor))
                break;
            const ZevAffineMatrix link = matrix.Inverse();
            clusters[k]->SetTransformMatrix(bindShape);
            clusters[k]->SetTransformLinkMatrix(link);
            if (ZevNode* joint = clusters[k]->GetLink())
                pose->Add(joint, ZevMatrix(link), false, true);
        }
        mScene->AddPose(pose);
    }
    return true;
}

void ColladaFileReader::ReadWeightAnimation(ZevProperty& weight, const ZevString& source, int index)
{
    // The weights' source, its value's index in parentheses; this
    // toolkit's writer names the weight "Weight_<deformer>_<channel>",
    // which is the index for the one blend shape read here.
    const ZevString target = source + "(" + index + ")";
    if (!ReadScaledPropertyAnimation(weight, target, nullptr, 100.0))
        ReadScaledPropertyAnimation(weight, source + "(Weight_0_" + index + ")", nullptr, 100.0);
}
