// Skin controllers (joints, inverse bind matrices, weights), morph
// controllers and the geometries of morph targets, queued while the node
// tree is written and added after it.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/formats/collada/collada_sources.h"
#include "scene/formats/collada/collada_text_builder.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"

namespace {

// Turns a mesh's deformers into controller elements that find each other by id: a skin names the
// morph as its source when the mesh has shapes, otherwise the geometry, and a morph names the
// geometry. The ids start from the name of the mesh's node, as the geometry export's do, so a
// suffix changed in one place breaks references in the others. The morph export also builds a mesh
// per target and queues it with its id in two parallel member lists. ExportPendingShapeGeometries
// turns that queue into geometry elements once the geometry library exists. ClearPendingGeometries
// destroys the meshes, and must wait until the late texts that read them are written.
struct ColladaInfluence {
    int point;
    int joint;
    float weight;
};

// A morph's targets name geometries by id: an "IDREF_array".
void ColladaAddTargetSource(xmlNode* morph, const ZevString& id, const ZevStringList& targets)
{
    xmlNode* source = ColladaSupport::NewChild(morph, "source");
    ColladaSupport::SetAttribute(source, "id", id.Buffer());
    // The ids are joined by single blanks, with none at the ends: two targets give "Smile-lib
    // Frown-lib" and a count of 2.
    ZevString text;
    for (int i = 0; i < targets.GetCount(); ++i) {
        if (i > 0)
            text += " ";
        text += targets.GetStringAt(i);
    }
    // The accessor below points at this id, so both must come from the same string:
    // "Cube-lib-morph-targets" gives "Cube-lib-morph-targets-array".
    const ZevString array = id + "-array";
    ColladaSupport::AddArrayElement(source, "IDREF", text.Buffer(), array.Buffer(), targets.GetCount());
    xmlNode* accessor = ColladaSupport::NewChild(ColladaSupport::NewChild(source, "technique_common"), "accessor");
    ColladaSupport::SetAttribute(accessor, "source", ("#" + array).Buffer());
    ColladaSupport::SetAttribute(accessor, "count", ZevString(targets.GetCount()).Buffer());
    xmlNode* param = ColladaSupport::NewChild(accessor, "param");
    ColladaSupport::SetAttribute(param, "name", "IDREF");
    ColladaSupport::SetAttribute(param, "type", "IDREF");
}

} // namespace

// Gathers the influences of all the mesh's skins into one joint list, then regroups them by
// control point, because the weights are written per control point while clusters hold them per
// joint. ExportMesh calls this when the skins have at least one cluster. It returns true on every
// path; clusters it can't use only bring a warning or are passed over.
bool ColladaFileWriter::ExportSkinController(ZevMesh* mesh)
{
    ZevNode* node = mesh->GetNode();
    const ZevString base = node ? node->GetNameAsString() : mesh->GetNameAsString();
    const ZevString id = base + "Controller";
    xmlNode* controller = xmlNewNode(nullptr, ZevXmlText("controller"));
    ColladaSupport::SetAttribute(controller, "id", id.Buffer());
    xmlNode* skinElement = ColladaSupport::NewChild(controller, "skin");
    // The same test makes ExportMesh write the morph controller after this one, so "-lib-morph"
    // has an element to refer to. The chain is then skin, morph, geometry.
    const bool morphed = mesh->GetShapeCount() > 0;
    ColladaSupport::SetAttribute(skinElement, "source",
                                 (ZevString("#") + base + (morphed ? "-lib-morph" : "-lib")).Buffer());

    const int skinCount = mesh->GetDeformerCount(ZevDeformer::eSkin);
    ZevAffineMatrix bindShape;
    bool bindShapeTaken = false;
    ZevStringList jointNames;
    ZevArray<ZevMatrix> inverseBinds;
    const int controlPoints = mesh->GetControlPointsCount();
    // Cluster by cluster; sorted by control point (stably) further down.
    ZevArray<ColladaInfluence> influences;
    // Per control point, the last joint that gave it a weight. It starts at -1, which no joint
    // index equals, since those count from 0.
    ZevArray<int> lastJoint;
    lastJoint.SetCount(controlPoints);
    for (int p = 0; p < controlPoints; ++p)
        lastJoint[p] = -1;
    bool warned = false;
    bool seenFirstCluster = false;
    for (int s = 0; s < skinCount; ++s) {
        auto* skin = static_cast<ZevSkin*>(mesh->GetDeformer(s, ZevDeformer::eSkin));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            ZevCluster* cluster = skin->GetCluster(c);
            if (!cluster)
                continue;
            // One bind shape serves the whole controller, so the first cluster present supplies
            // it, even one that is dropped just below for having no link.
            if (!seenFirstCluster) {
                cluster->GetTransformMatrix(bindShape);
                bindShapeTaken = true;
                seenFirstCluster = true;
            }
            ZevNode* link = cluster->GetLink();
            // Such a cluster adds no name, matrix or weight, so the joint numbers stay without
            // gaps.
            if (!link) {
                if (!warned)
                    ReportWarning(ZevString("Not able to export all links for mesh ") + MeshOwnerSaid(mesh));
                warned = true;
                continue;
            }
            // Only a warning: the cluster's weights are written like those of any other.
            if (cluster->GetLinkMode() == 1) {
                ReportWarning(ZevString("link ") + SaidName(link) +
                              "'s mode is not supported. It will be treated as mode eTotalOne.");
                warned = true;
            }
            // The joint index is the name's position in the joint source.
            const int joint = jointNames.GetCount();
            jointNames.Add(link->GetName());
            ZevAffineMatrix linkMatrix;
            cluster->GetTransformLinkMatrix(linkMatrix);
            // Added in step with the joint names: entry n of both lists belongs to joint n, so
            // nothing may leave the loop between the two additions.
            inverseBinds.Add(ZevMatrix(linkMatrix.Inverse()));
            const int* indices = cluster->GetControlPointIndices();
            const double* weights = cluster->GetControlPointWeights();
            const int count = cluster->GetControlPointIndicesCount();
            for (int k = 0; k < count; ++k) {
                const int point = indices[k];
                // The point indexes lastJoint here and firsts and next further down, all sized
                // from the control point count, so an index outside the mesh has to be dropped
                // before it is stored.
                if (point < 0 || point >= controlPoints)
                    continue;
                // A cluster that lists a point twice counts once, with its first weight: for
                // points 4, 7, 4 the second 4 is skipped, as lastJoint[4] already holds this
                // joint. This keeps a joint from appearing twice for one point within a cluster.
                if (lastJoint[point] == joint)
                    continue;
                lastJoint[point] = joint;
                influences.Add({point, joint, static_cast<float>(weights[k])});
            }
        }
    }
    const ZevAffineMatrix bindMatrix = bindShapeTaken ? bindShape : ZevAffineMatrix();
    ColladaSupport::NewChild(skinElement, "bind_shape_matrix", ColladaSupport::MatrixToText(bindMatrix).Buffer());
    ColladaSupport::AddNameSource(skinElement, (id + "-Joints").Buffer(), jointNames, "name", true);
    ColladaSupport::AddMatrixSource(skinElement, (id + "-Matrices").Buffer(), inverseBinds);

    // Entry 0 is a weight of 1.0 that no pair refers to; the influences' own weights start at
    // index 1.
    ZevArray<double> weightList;
    weightList.Add(1.0);
    ColladaTextBuilder counts;
    ColladaTextBuilder pairs;
    // A counting sort by control point. For influences on points 1, 0, 1 of a mesh with two
    // points, the counts are stored one place up as 0, 1, 2, and the running sum makes them 0, 1,
    // 3. Point p then owns the places from firsts[p] up to, but not including, firsts[p + 1].
    ZevArray<int> firsts;
    firsts.SetCount(controlPoints + 1);
    for (int p = 0; p <= controlPoints; ++p)
        firsts[p] = 0;
    for (int e = 0; e < influences.GetCount(); ++e)
        ++firsts[influences[e].point + 1];
    for (int p = 0; p < controlPoints; ++p)
        firsts[p + 1] += firsts[p];
    ZevArray<int> order;
    order.SetCount(influences.GetCount());
    // The next free place of each point. It is a copy because firsts is still needed for the sizes
    // below. Taking influences in their gathered order keeps a point's joints in cluster order:
    // the example gives the order 1, 0, 2.
    ZevArray<int> next;
    next.SetCount(controlPoints);
    for (int p = 0; p < controlPoints; ++p)
        next[p] = firsts[p];
    for (int e = 0; e < influences.GetCount(); ++e)
        order[next[influences[e].point]++] = e;
    // Each control point writes a count, 0 when nothing moves it, so "vcount" has as many numbers
    // as the "count" attribute says. In the example, with joints 0, 1, 2 in gathered order,
    // "vcount" is "1 2" and "v" is "1 1 0 2 2 3".
    for (int point = 0; point < controlPoints; ++point) {
        if (point > 0)
            counts.Append(' ');
        counts.Append(firsts[point + 1] - firsts[point]);
        for (int o = firsts[point]; o < firsts[point + 1]; ++o) {
            const ColladaInfluence& influence = influences[order[o]];
            if (!pairs.IsEmpty())
                pairs.Append(' ');
            pairs.Append(influence.joint);
            pairs.Append(' ');
            // The list's size before the addition is the index the weight is about to take, so
            // this must stay ahead of the Add.
            pairs.Append(weightList.GetCount());
            weightList.Add(static_cast<double>(influence.weight));
        }
    }
    ColladaSupport::AddDoubleSource(skinElement, (id + "-Weights").Buffer(), ZevStringList(), weightList, true);
    xmlNode* joints = ColladaSupport::NewChild(skinElement, "joints");
    ColladaSupport::AddInput(joints, "JOINT", (id + "-Joints").Buffer(), -1, -1);
    ColladaSupport::AddInput(joints, "INV_BIND_MATRIX", (id + "-Matrices").Buffer(), -1, -1);
    xmlNode* vertexWeights = ColladaSupport::NewChild(skinElement, "vertex_weights");
    ColladaSupport::SetAttribute(vertexWeights, "count", ZevString(controlPoints).Buffer());
    // Offsets 0 and 1 match the order in which the pairs were written: joint first, then weight.
    ColladaSupport::AddInput(vertexWeights, "JOINT", (id + "-Joints").Buffer(), 0, -1);
    ColladaSupport::AddInput(vertexWeights, "WEIGHT", (id + "-Weights").Buffer(), 1, -1);
    counts.MoveIntoElement(ColladaSupport::NewChild(vertexWeights, "vcount"));
    pairs.MoveIntoElement(ColladaSupport::NewChild(vertexWeights, "v"));
    AddToLibrary(mControllers, controller);
    return true;
}

// Writes the controller from the first target shape of each blend shape channel, then prepares a
// mesh for each of those shapes. The controller refers to geometries that don't exist yet; they
// are added under the same ids by ExportPendingShapeGeometries. It returns true on every path.
bool ColladaFileWriter::ExportMorphController(ZevMesh* mesh)
{
    ZevNode* node = mesh->GetNode();
    const ZevString base = node ? node->GetNameAsString() : mesh->GetNameAsString();
    const ZevString id = base + "-lib-morph";
    xmlNode* controller = xmlNewNode(nullptr, ZevXmlText("controller"));
    ColladaSupport::SetAttribute(controller, "id", id.Buffer());
    xmlNode* morph = ColladaSupport::NewChild(controller, "morph");
    ColladaSupport::SetAttribute(morph, "source", (ZevString("#") + base + "-lib").Buffer());
    ColladaSupport::SetAttribute(morph, "method", "RELATIVE");

    // These three lists run in parallel: a channel without a shape is left out of all of them, so
    // target i, weight i and shape i belong together. Weights are turned from percent into
    // fractions, 50 becoming 0.5.
    ZevStringList targets;
    ZevArray<double> weights;
    ZevArray<ZevShape*> shapes;
    const int blendShapes = mesh->GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(mesh->GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            ZevShape* shape = channel ? channel->GetTargetShape(0) : nullptr;
            if (!shape)
                continue;
            // ExportShapeGeometry strips this "-lib" again to form the base of the other ids:
            // "Smile-lib" leads to "Smile-POSITION".
            targets.Add((shape->GetNameAsString() + "-lib").Buffer());
            // The weight the export take plays (a curve of one key is
            // written as no animation).
            weights.Add(HeldValue(channel->DeformPercent) / 100.0);
            shapes.Add(shape);
        }
    }
    ColladaAddTargetSource(morph, id + "-targets", targets);
    ZevStringList weightNames;
    weightNames.Add("WEIGHT");
    ColladaSupport::AddDoubleSource(morph, (id + "-weights").Buffer(), weightNames, weights, true);
    xmlNode* targetsElement = ColladaSupport::NewChild(morph, "targets");
    ColladaSupport::AddInput(targetsElement, "MORPH_TARGET", (id + "-targets").Buffer(), -1, -1);
    ColladaSupport::AddInput(targetsElement, "MORPH_WEIGHT", (id + "-weights").Buffer(), -1, -1);
    AddToLibrary(mControllers, controller);

    for (int i = 0; i < shapes.GetCount(); ++i) {
        ZevShape* shape = shapes[i];
        // Named as the scene named the shape: messages about the target say that.
        ZevMesh* target = ZevMesh::Create(mManager, GivenName(shape));
        if (!target)
            continue;
        // This has to come first: the loop below overwrites points and layer 0 normals that the
        // copy has set up. With a base of 8 points and a shape of 6, points 6 and 7 stay as
        // copied.
        CopyMeshForShape(target, mesh);
        // A shape shorter than the base keeps the base's remaining points.
        const int shapePoints = shape->GetControlPointsCount();
        const int points = target->GetControlPointsCount() < shapePoints ? target->GetControlPointsCount()
                                                                          : shapePoints;
        ZevLayerElementArrayTemplate<ZevVector4>* shapeNormals = nullptr;
        const bool hasNormals = shape->GetNormals(&shapeNormals) && shapeNormals;
        const int normalCount = hasNormals ? shapeNormals->GetCount() : 0;
        ZevLayerElementNormal* targetNormals = target->GetLayer(0) ? target->GetLayer(0)->GetNormals() : nullptr;
        for (int p = 0; p < points; ++p) {
            target->SetControlPointAt(shape->GetControlPointAt(p), p);
            if (targetNormals && p < normalCount && p < targetNormals->GetDirectArray().GetCount())
                targetNormals->GetDirectArray().SetAt(p, shapeNormals->GetAt(p));
        }
        // The id and its mesh are queued together, and a target that could not be created adds
        // neither, so both lists pair up by index.
        mPendingIds.Add(targets.GetStringAt(i));
        mPendingMeshes.Add(target);
    }
    return true;
}

// Gives the target the base's points, polygons and layers, since the shape itself is read only for
// points and normals, while a geometry also needs the polygons and the other layer elements.
void ColladaFileWriter::CopyMeshForShape(ZevMesh* target, ZevMesh* base)
{
    const int points = base->GetControlPointsCount();
    target->InitControlPoints(points);
    for (int p = 0; p < points; ++p)
        target->SetControlPointAt(base->GetControlPointAt(p), p);
    for (int polygon = 0; polygon < base->GetPolygonCount(); ++polygon) {
        target->BeginPolygon(-1, -1, -1, false);
        for (int v = 0; v < base->GetPolygonSize(polygon); ++v)
            target->AddPolygon(base->GetPolygonVertex(polygon, v));
        target->EndPolygon();
    }
    // Layers are created until number n exists, so each one lands at the index it has in the base;
    // the source ids are built from that index.
    for (int n = 0; n < base->GetLayerCount(); ++n) {
        while (target->GetLayerCount() <= n)
            target->CreateLayer();
        *target->GetLayer(n) = *base->GetLayer(n);
    }
}

// Run it after the node tree, when the queue is full and the library has been made by the meshes
// written. The meshes stay queued afterwards, because their late texts still point at them.
bool ColladaFileWriter::ExportPendingShapeGeometries()
{
    // Checked before the library, so a document without morph targets does not fail for having no
    // geometries.
    if (mPendingMeshes.GetCount() == 0)
        return true;
    bool result = true;
    if (!mGeometries.element) {
        ReportError(ZevString("Could not find geometry library"));
        result = false;
    }
    for (int i = 0; result && i < mPendingMeshes.GetCount(); ++i) {
        const ZevString id(mPendingIds.GetStringAt(i));
        // An id already in the library is not written again, so targets whose shapes share a name
        // end up with the first geometry of that id.
        if (FindInLibrary(mGeometries, id.Buffer()))
            continue;
        if (xmlNode* geometry = ExportShapeGeometry(mPendingMeshes[i], id))
            AddToLibrary(mGeometries, geometry);
    }
    return result;
}

// The target meshes were made for the document only: they go once it is
// saved (their texts are written from them) or given up.
void ColladaFileWriter::ClearPendingGeometries()
{
    for (int i = 0; i < mPendingMeshes.GetCount(); ++i)
        mPendingMeshes[i]->Destroy();
    // Emptied together, which keeps the pairing and leaves no destroyed mesh for a second call to
    // reach.
    mPendingMeshes.Clear();
    mPendingIds.Clear();
}
