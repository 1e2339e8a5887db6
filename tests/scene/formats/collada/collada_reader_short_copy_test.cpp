// A large point or normal text that stops at a word that is no number is
// read in pieces on several threads; what the mesh keeps must be what
// reading in order gives (the numbers before the stop, zeros after),
// whatever the later pieces read.

#include "collada_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Enough points that the text is read in several pieces.
constexpr int kShortCopyPoints = 60000;

std::string ShortCopyReals(int count, int badAt)
{
    std::string text;
    text.reserve(static_cast<size_t>(count) * 3 * 6);
    for (int i = 0; i < count * 3; ++i)
        text += i == badAt ? "x " : "1.25 ";
    return text;
}

std::string ShortCopySource(const char* id, int badAt)
{
    return std::string("<source id=\"") + id + "\"><float_array count=\"" + std::to_string(kShortCopyPoints * 3) +
           "\">" + ShortCopyReals(kShortCopyPoints, badAt) + "</float_array><technique_common><accessor count=\"" +
           std::to_string(kShortCopyPoints) + "\" stride=\"3\"/></technique_common></source>";
}

std::string ShortCopyDocument(int pointsBadAt, int normalsBadAt)
{
    const std::string geometry = "<library_geometries><geometry id=\"g\"><mesh>" + ShortCopySource("pos", pointsBadAt) +
                                 ShortCopySource("nrm", normalsBadAt) +
                                 R"(<vertices id="v"><input semantic="POSITION" source="#pos"/><input semantic="NORMAL" source="#nrm"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles></mesh></geometry></library_geometries>)";
    return ColladaDocument(R"(<node id="n"><instance_geometry url="#g"/></node>)", geometry);
}

// Doubles of four-wide elements after `written` values of three each:
// the values read, their fills, then nothing but zeros.
void ExpectReadInOrder(const double* values, int written, const char* what)
{
    for (int i = 0; i < 4 * kShortCopyPoints; ++i) {
        const int element = i / 4, place = i % 4;
        const int before = element * 3 + place;
        const double expected = element < written / 3 ? (place < 3 ? 1.25 : 1.0)
                                : place < 3 && before < written ? 1.25
                                                                : 0.0;
        ASSERT_EQ(values[i], expected) << what << " at double " << i;
    }
}

class ColladaReaderShortCopy : public ColladaReaderTest {};

} // namespace

TEST_F(ColladaReaderShortCopy, PointsAndNormalsKeepOnlyWhatPrecedesTheStop)
{
    // The stop early in the first piece, mid-element, and late in the text;
    // in the points (the normals whole), then in the normals.
    constexpr int kWhole = -1;
    for (bool inPoints : {true, false}) {
        for (int badAt : {7, 4, kShortCopyPoints * 3 - 5}) {
            const std::string what = std::string(inPoints ? "points" : "normals") + " stopping at " + std::to_string(badAt);
            scene = ZevScene::Create(manager, "scene");
            ReadText(ShortCopyDocument(inPoints ? badAt : kWhole, inPoints ? kWhole : badAt));
            ASSERT_EQ(scene->GetSrcObjectCount<ZevMesh>(), 1) << what;
            ZevMesh* mesh = scene->GetSrcObject<ZevMesh>(0);
            ASSERT_EQ(mesh->GetControlPointsCount(), kShortCopyPoints) << what;
            if (inPoints) {
                ExpectReadInOrder(reinterpret_cast<const double*>(mesh->GetControlPoints()), badAt, what.c_str());
                continue;
            }
            ExpectReadInOrder(reinterpret_cast<const double*>(mesh->GetControlPoints()), 3 * kShortCopyPoints,
                              what.c_str());
            ZevLayerElementNormal* normals = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetNormals() : nullptr;
            ASSERT_NE(normals, nullptr) << what;
            ASSERT_EQ(normals->GetDirectArray().GetCount(), kShortCopyPoints) << what;
            ZevVector4* values = normals->GetDirectArray().GetLocked(ZevLayerElementArray::LockRead);
            ASSERT_NE(values, nullptr) << what;
            ExpectReadInOrder(reinterpret_cast<const double*>(values), badAt, what.c_str());
            normals->GetDirectArray().Release(&values);
        }
    }
}
