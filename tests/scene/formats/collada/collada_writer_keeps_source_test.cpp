// What the writer saves comes back as it was: the surface of polygons the
// triangulation cannot cut, every frame of a motion up to its last key, and
// the way a node whose rotation order and pre/post-rotation do not count
// points.

#include "collada_writer_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_time_mode.h"
#include "scene/model/zev_global_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using ColladaWriterKeepsSource = ColladaWriterTest;

// Triangles a polygon's surface takes (corners - 2 each) and its area
// (Newell's normal, exact for plane polygons, holes bridged in or not).
struct ColladaSurface {
    // Counted as if each polygon were cut, so the number is the same before and after
    // triangulation.
    int triangles = 0;
    double area = 0.0;
};

// Sums the triangle count and area over all polygons. For each edge from a to b, Newell's method
// adds products of differences and sums to the normal. For the unit square (0,0), (1,0), (1,1),
// (0,1) only the edge from (1,1) to (0,1) adds to the third component, (1 - 0) * (1 + 1) = 2, and
// half of that is the area 1.
ColladaSurface ColladaSurfaceOf(ZevMesh* mesh)
{
    ColladaSurface surface;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int size = mesh->GetPolygonSize(p);
        surface.triangles += size - 2;
        double normal[3] = {0.0, 0.0, 0.0};
        for (int v = 0; v < size; ++v) {
            const ZevVector4 a = mesh->GetControlPointAt(mesh->GetPolygonVertex(p, v));
            // The modulo closes the outline by pairing the last corner with the first.
            const ZevVector4 b = mesh->GetControlPointAt(mesh->GetPolygonVertex(p, (v + 1) % size));
            normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
            normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
            normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        // The length drops the sign, so winding does not matter. Areas are added per polygon, so
        // overlapping triangles raise the total and do not cancel out.
        surface.area += 0.5 * std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    }
    return surface;
}

// A flat outline in the XY plane. The corners are indices into the points and may repeat, which is
// how a hole is joined to the outer edge.
struct ColladaPolygonCase {
    const char* name;
    std::vector<std::pair<double, double>> points;
    std::vector<int> corners;
};

TEST_F(ColladaWriterKeepsSource, PolygonsKeepTheirSurface)
{
    // The concave shape is a 4 by 4 square without a 2 by 3 notch: area 10 and 8 - 2 = 6
    // triangles. The bridged one has area 16 - 4 = 12 and 10 - 2 = 8 triangles; its hole runs the
    // opposite way round, so it is subtracted, and the bridge, walked in both directions, adds
    // nothing.
    const ColladaPolygonCase cases[] = {
        {"convex", {{2, 0}, {1, 1.7}, {-1, 1.7}, {-2, 0}, {-1, -1.7}, {1, -1.7}}, {0, 1, 2, 3, 4, 5}},
        {"concave", {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // A square with a square hole, bridged: two corners repeat.
        {"bridged hole",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}},
         {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}},
    };
    for (const ColladaPolygonCase& c : cases) {
        for (const bool triangulate : {true, false}) {
            scene = ZevScene::Create(manager, "");
            ZevNode* node = SceneNode("shape");
            ZevMesh* mesh = ZevMesh::Create(scene, "");
            node->SetNodeAttribute(mesh);
            mesh->InitControlPoints(static_cast<int>(c.points.size()));
            for (size_t i = 0; i < c.points.size(); ++i)
                mesh->SetControlPointAt(ZevVector4(c.points[i].first, c.points[i].second, 0.0, 1.0),
                                        static_cast<int>(i));
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner : c.corners)
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
            // Measured before the export, because the scene variable is replaced before the file
            // is read.
            const ColladaSurface source = ColladaSurfaceOf(mesh);

            SetOptions(triangulate, true, 0.0);
            ASSERT_NE(Export(), nullptr) << c.name;
            // Every "triangles" element holds three corners per triangle.
            ZevArray<xmlNode*> groups;
            // With no such element in the document the loop checks nothing, and the comparison
            // after reading decides alone.
            ColladaSupport::CollectDescendants(written, "triangles", groups);
            for (int g = 0; g < groups.GetCount(); ++g) {
                const int count = std::stoi(ColladaSupport::GetAttribute(groups[g], "count").Buffer());
                const ZevString corners = ColladaSupport::GetElementText(ColladaSupport::FindChildElement(groups[g], "p"));
                // Counts the words of the index list by hand: skip spaces, stop at the end of the
                // text, then step over one word. Stopping after the spaces keeps trailing ones
                // from counting as another word.
                int words = 0;
                for (const char* t = corners.Buffer(); *t;) {
                    while (*t == ' ')
                        ++t;
                    if (!*t)
                        break;
                    ++words;
                    while (*t && *t != ' ')
                        ++t;
                }
                // Three words per triangle holds only with one index per corner. The mesh here is
                // given nothing but control points; normals or texture coordinates with indices of
                // their own would raise the number.
                EXPECT_EQ(words, 3 * count) << c.name;
            }

            scene = ZevScene::Create(manager, "");
            ASSERT_TRUE(ReadFile(outPath)) << c.name << ": " << status.GetErrorText();
            ZevNode* read = FindNode("shape");
            ASSERT_NE(read, nullptr) << c.name;
            ASSERT_NE(read->GetMesh(), nullptr) << c.name;
            const ColladaSurface back = ColladaSurfaceOf(read->GetMesh());
            // The count alone would miss a bad cut, since triangles laid across the notch or the
            // hole can still be right in number. The area check catches those.
            EXPECT_EQ(back.triangles, source.triangles) << c.name << " triangulate " << triangulate;
            EXPECT_NEAR(back.area, source.area, 1e-6) << c.name << " triangulate " << triangulate;
        }
    }
}

// Returns the first layer of the current stack, or null without a stack. The cast relies on the
// criterion, which asks for members of the layer type only.
ZevAnimLayer* ColladaFirstLayerOf(ZevScene* scene)
{
    ZevAnimStack* stack = scene->GetCurrentAnimationStack();
    return stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                 : nullptr;
}

// Sets the scene's rate through a named time mode when one matches within 1e-6. A result of 0
// means that none does, and then mode 14 is used together with the custom rate.
void ColladaSetSceneRate(ZevScene* scene, double rate)
{
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    const int mode = ZevGetTimeModeFromFrameRate(rate, 1e-6);
    if (mode == 0) {
        settings->SetTimeMode(14);
        settings->SetCustomFrameRate(rate);
    } else {
        settings->SetTimeMode(mode);
    }
}

// A sine on a slope, so the motion bends between frames. A key taken at a wrong time or filled in
// between two others therefore tends to show in its value.
double ColladaMotionValue(int frame) { return 10.0 * std::sin(0.3 * frame) + frame; }

// A motion of the given number of keys, the first at 0, so the last lies at (frames - 1) / keyRate
// seconds. The scene's rate may differ from that of the keys.
struct ColladaMotionCase {
    double sceneRate;
    double keyRate;
    int frames;
    double optionRate; // 0: the option left unset
};

TEST_F(ColladaWriterKeepsSource, MotionKeepsItsFramesAndLastKey)
{
    // With 24 Hz keys in a 30 Hz scene the last key is at 15 / 24 = 0.625 seconds, or frame 18.75
    // of the scene, so it falls between two scene frames. In the last case the option asks for 25
    // Hz although the keys are at 120 Hz.
    const ColladaMotionCase cases[] = {
        {120.0, 120.0, 51, 0.0}, {25.0, 25.0, 7, 0.0},  {25.0, 25.0, 4, 0.0},
        {30.0, 24.0, 16, 0.0},   {120.0, 120.0, 51, 25.0},
    };
    for (const ColladaMotionCase& c : cases) {
        scene = ZevScene::Create(manager, "");
        ColladaSetSceneRate(scene, c.sceneRate);
        ZevAnimLayer* layer = AddTake();
        ZevNode* walker = SceneNode("walker");
        walker->LclTranslation.GetCurveNode(layer, true);
        ZevAnimCurve* curve = walker->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
        ASSERT_NE(curve, nullptr);
        // All the key changes are made between KeyModifyBegin and KeyModifyEnd.
        curve->KeyModifyBegin();
        for (int k = 0; k < c.frames; ++k) {
            ZevTime time;
            time.SetSeconds(k / c.keyRate);
            const int index = curve->KeyAdd(time);
            curve->KeySetValue(index, static_cast<float>(ColladaMotionValue(k)));
            curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
        }
        curve->KeyModifyEnd();
        // Counts the intervals, not the keys: 51 keys at 120 Hz end at 50 / 120 seconds.
        const double lastTime = (c.frames - 1) / c.keyRate;

        SetOptions(true, true, c.optionRate);
        const std::string label = std::to_string(c.sceneRate) + " Hz scene, " + std::to_string(c.keyRate) +
                                  " Hz keys, option " + std::to_string(c.optionRate);
        ASSERT_NE(Export(), nullptr) << label;
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << label << ": " << status.GetErrorText();
        ZevNode* read = FindNode("walker");
        ASSERT_NE(read, nullptr) << label;
        ZevAnimCurve* readCurve = read->LclTranslation.GetCurve(ColladaFirstLayerOf(scene), "Lcl Translation", "X");
        ASSERT_NE(readCurve, nullptr) << label;
        const int keys = readCurve->KeyGetCount();
        ASSERT_GT(keys, 0) << label;
        // The end is checked for all cases, whatever the rate, so a motion cut off at the last
        // whole frame fails here.
        EXPECT_NEAR(readCurve->KeyGetTime(keys - 1).GetSeconds(), lastTime, 1e-5) << label;
        EXPECT_NEAR(readCurve->KeyGetValue(keys - 1), ColladaMotionValue(c.frames - 1), 1e-3) << label;
        if (c.optionRate == 0.0) {
            // Every frame of the source with its value; on the scene's rate
            // no other.
            if (c.keyRate == c.sceneRate) {
                // With different rates additional keys between the source's are allowed, so the
                // exact number is required only when both are equal.
                EXPECT_EQ(keys, c.frames) << label;
            }
            // Matches are counted over all read keys. A source key that is missing lowers the
            // total and one that comes back twice raises it.
            int found = 0;
            for (int k = 0; k < c.frames; ++k) {
                for (int r = 0; r < keys; ++r) {
                    if (std::fabs(readCurve->KeyGetTime(r).GetSeconds() - k / c.keyRate) > 1e-5)
                        continue;
                    ++found;
                    EXPECT_NEAR(readCurve->KeyGetValue(r), ColladaMotionValue(k), 1e-3) << label << " key " << k;
                }
            }
            EXPECT_EQ(found, c.frames) << label;
        } else {
            // The rate the user set, up to the last key.
            const int regular = static_cast<int>(std::ceil(lastTime * c.optionRate - 1e-6));
            ASSERT_EQ(keys, regular + 1) << label;
            // The last key is left out because it need not lie on the grid; its time was checked
            // above.
            for (int k = 0; k + 1 < keys; ++k)
                EXPECT_NEAR(readCurve->KeyGetTime(k).GetSeconds(), k / c.optionRate, 1e-5) << label << " key " << k;
        }
    }
}

// Rotation settings that must not affect the node, because its rotation is inactive or its
// rotation space serves the limits only.
struct ColladaInactiveRotationCase {
    const char* name;
    int order;
    ZevVector4 pre;
    ZevVector4 post;
    bool animated;
    // Active, but its rotation space kept for the limits only.
    bool limitsOnly = false;
};

// Global transforms at three times are compared before the export and after reading, in both
// transform forms. A writer that let the ignored order, pre-rotation or post-rotation count would
// turn the node.
TEST_F(ColladaWriterKeepsSource, InactiveRotationPointsTheSameWay)
{
    const ColladaInactiveRotationCase cases[] = {
        {"order ZYX", 5, ZevVector4(), ZevVector4(), false},
        {"order YXZ with pre- and post-rotation", 3, ZevVector4(10, -20, 30), ZevVector4(-5, 15, 25), false},
        {"pre- and post-rotation", 0, ZevVector4(40, 0, -10), ZevVector4(0, 35, 0), false},
        {"animated, order ZXY with pre-rotation", 4, ZevVector4(0, 25, 0), ZevVector4(), true},
        {"space for limits only, order ZYX with pre- and post-rotation", 5, ZevVector4(20, 0, 0),
         ZevVector4(0, 0, 30), false, true},
    };
    for (const ColladaInactiveRotationCase& c : cases) {
        for (const bool singleMatrix : {true, false}) {
            const std::string label = std::string(c.name) + (singleMatrix ? ", single matrix" : ", transform stack");
            scene = ZevScene::Create(manager, "");
            ZevAnimLayer* layer = c.animated ? AddTake() : nullptr;
            ZevNode* parent = SceneNode("parent");
            // A turned parent makes the comparison cover the whole chain and not just the node's
            // own rotation.
            parent->LclRotation.Set(ZevDouble3(15, 0, 5));
            ZevNode* node = SceneNode("turned", parent);
            node->LclTranslation.Set(ZevDouble3(1, 2, 3));
            node->LclRotation.Set(ZevDouble3(30, 40, 50));
            node->SetRotationOrder(ZevNode::kSourcePivot, c.order);
            node->SetPreRotation(ZevNode::kSourcePivot, c.pre);
            node->SetPostRotation(ZevNode::kSourcePivot, c.post);
            // In the limits-only case the rotation is active and the flag set next takes its space
            // out of play. In the others it is inactive, so the order and both additional
            // rotations are stored but do not count.
            node->SetRotationActive(c.limitsOnly);
            node->SetUseRotationSpaceForLimitOnly(ZevNode::kSourcePivot, c.limitsOnly);
            // Only the animated case has a layer; the others keep their fixed rotation of 30, 40
            // and 50 degrees.
            if (layer) {
                node->LclRotation.GetCurveNode(layer, true);
                const char* const channels[3] = {"X", "Y", "Z"};
                // End angles at one second. All three axes start at 30, whatever the fixed
                // rotation says, so at half a second the linear curves give 50, 42.5 and 62.5
                // degrees.
                const float ends[3] = {70.0f, 55.0f, 95.0f};
                for (int axis = 0; axis < 3; ++axis) {
                    ZevAnimCurve* curve = node->LclRotation.GetCurve(layer, "Lcl Rotation", channels[axis], true);
                    curve->KeyModifyBegin();
                    for (int k = 0; k < 2; ++k) {
                        ZevTime time;
                        time.SetSeconds(k);
                        const int index = curve->KeyAdd(time);
                        curve->KeySetValue(index, k == 0 ? 30.0f : ends[axis]);
                        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
                    }
                    curve->KeyModifyEnd();
                }
            }
            // The transforms are stored by value before the export, since the scene variable is
            // replaced before reading and the source node is no longer used.
            std::vector<ZevAffineMatrix> before;
            for (double seconds : {0.0, 0.5, 1.0}) {
                ZevTime time;
                time.SetSeconds(seconds);
                before.push_back(node->EvaluateGlobalTransform(time));
            }

            SetOptions(true, singleMatrix, 0.0);
            ASSERT_NE(Export(), nullptr) << label;
            scene = ZevScene::Create(manager, "");
            ASSERT_TRUE(ReadFile(outPath)) << label << ": " << status.GetErrorText();
            ZevNode* read = FindNode("turned");
            ASSERT_NE(read, nullptr) << label;
            // Index into the stored matrices. It works only while this loop visits the same times
            // in the same order as the one that filled them.
            int i = 0;
            for (double seconds : {0.0, 0.5, 1.0}) {
                ZevTime time;
                time.SetSeconds(seconds);
                const ZevAffineMatrix after = read->EvaluateGlobalTransform(time);
                for (int r = 0; r < 4; ++r) {
                    for (int k = 0; k < 4; ++k)
                        EXPECT_NEAR(after.Get(r, k), before[i].Get(r, k), 1e-4)
                            << label << " at " << seconds << " s, [" << r << "][" << k << "]";
                }
                ++i;
            }
        }
    }
}

} // namespace
