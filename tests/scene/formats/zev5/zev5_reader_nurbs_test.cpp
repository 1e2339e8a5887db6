// ZEV 5 NURBS and patch bodies: forms by version, counts checked against
// the values present, wrong-number errors, patch types and flags.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node.h"

#include <vector>

namespace {

using Zev5NurbsTest = Zev5ReaderTest;

// Describes one NURBS body as a set of departures from a valid one. The defaults are consistent
// with each other, so a test changes just the fields it is about and leaves the rest alone.
struct Zev5NurbsTestBody {
    // With 101 a closed form stays closed; 100 is the last version in which it is read as
    // periodic.
    int version = 101;
    const char* uForm = "Open";
    const char* vForm = "Open";
    int uCount = 2, vCount = 2;
    // Only the U order can be changed. The V order is always written as 2.
    int uOrder = 2;
    // The three extra counts change how many values are written, not the counts announced in the
    // body, and they may be negative. An extraUKnots of -1 writes 3 knots instead of 4.
    int extraPointValues = 0;
    int extraUKnots = 0;
    int extraVKnots = 0;
    // Used as the fourth value of every control point.
    double weight = 1.0;
};

// A 2 x 2 order-2 NURBS with its points, multiplicities and knots.
void WriteZev5NurbsTestModel(ZevStreamFieldFile& file, const Zev5NurbsTestBody& body)
{
    WriteZev5TestModel(file, "Surface", [&](ZevStreamFieldFile& f) {
        f.FieldWriteNamedString("Type", "Nurb");
        f.FieldWriteNamedInt("NurbVersion", body.version);
        WriteZev5TestInts(f, "NurbOrder", {body.uOrder, 2});
        f.FieldWriteBegin("Form");
        f.FieldWriteString(body.uForm);
        f.FieldWriteString(body.vForm);
        f.FieldWriteEnd();
        WriteZev5TestInts(f, "Dimensions", {body.uCount, body.vCount});
        f.FieldWriteBegin("Points");
        // Writes 16 values plus the extra ones whatever "Dimensions" says, which is how a test
        // makes the two disagree. Each value is its own position except every fourth, the weight,
        // so point 1 is (4, 5, 6, weight).
        for (int i = 0; i < 4 * 4 + body.extraPointValues; ++i)
            f.FieldWriteDouble(i % 4 == 3 ? body.weight : static_cast<double>(i));
        f.FieldWriteEnd();
        WriteZev5TestInts(f, "MultiplicityU", {2, 2});
        WriteZev5TestInts(f, "MultiplicityV", {2, 2});
        f.FieldWriteBegin("KnotVectorU");
        // Two points plus order 2 need four knots, here 0, 0, 1, 1. An extra knot adds another 1
        // at the end, and a missing one drops the last.
        for (int i = 0; i < 4 + body.extraUKnots; ++i)
            f.FieldWriteDouble(i < 2 ? 0.0 : 1.0);
        f.FieldWriteEnd();
        f.FieldWriteBegin("KnotVectorV");
        for (int i = 0; i < 4 + body.extraVKnots; ++i)
            f.FieldWriteDouble(i < 2 ? 0.0 : 1.0);
        f.FieldWriteEnd();
    });
}

// The same "Closed" form means periodic in version 100 and closed in 101. U and V spell the word
// in different case to show that the form name is matched without regard to case.
TEST_P(Zev5NurbsTest, ClosedFormsArePeriodicUpToVersion100)
{
    struct Case {
        int version;
        ZevNurbs::EType type;
    };
    for (const Case& c : {Case{100, ZevNurbs::ePeriodic}, Case{101, ZevNurbs::eClosed}}) {
        Zev5NurbsTestBody body;
        body.version = c.version;
        body.uForm = "Closed";
        body.vForm = "closed";
        // Closed and periodic order-2 knot vectors of two points hold 5 values.
        body.extraUKnots = 1;
        body.extraVKnots = 1;
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) { WriteZev5NurbsTestModel(file, body); }));
        ZevNode* node = scene->GetRootNode()->FindChild("Surface", true);
        ASSERT_NE(node, nullptr);
        auto* nurbs = static_cast<ZevNurbs*>(node->GetNodeAttribute());
        ASSERT_NE(nurbs, nullptr);
        // The cast above is unchecked, so the class is confirmed before any NURBS method is called
        // on the pointer.
        ASSERT_TRUE(nurbs->GetClassId().Is(ZevNurbs::ClassId));
        EXPECT_EQ(nurbs->GetNurbsUType(), c.type) << c.version;
        EXPECT_EQ(nurbs->GetNurbsVType(), c.type) << c.version;
    }
}

// Reads the default body, the valid base that the rejection cases below depart from, and
// spot-checks points, multiplicities and knots.
TEST_P(Zev5NurbsTest, AWellFormedBodyReadsWithoutError)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5NurbsTestModel(file, {}); }));
    EXPECT_FALSE(status.IsError()) << status.GetErrorText();
    auto* nurbs = static_cast<ZevNurbs*>(scene->GetRootNode()->FindChild("Surface", true)->GetNodeAttribute());
    ASSERT_EQ(nurbs->GetControlPointsCount(), 4);
    EXPECT_EQ(nurbs->GetControlPoints()[1], ZevVector4(4.0, 5.0, 6.0, 1.0));
    EXPECT_EQ(nurbs->GetUMultiplicityVector()[0], 2);
    EXPECT_EQ(nurbs->GetVKnotVector()[2], 1.0);
    // The legacy layout appends one empty layer.
    EXPECT_EQ(nurbs->GetLayerCount(), 1);
}

// Each case breaks one rule of the body and names the error text expected for it, together with
// the number of control points the surface has afterwards.
TEST_P(Zev5NurbsTest, WrongCountsAreRejectedWithTheirMessage)
{
    struct Case {
        const char* what;
        Zev5NurbsTestBody body;
        const char* message;
        int controlPoints;
    };
    Zev5NurbsTestBody extraPoint;
    extraPoint.extraPointValues = 1;
    Zev5NurbsTestBody huge;
    // 2^20 times 2^20 is 2^40 points, more than a 32-bit int can hold. The dimensions have to be
    // refused against the 16 values present, before anything is sized by them.
    huge.uCount = 1 << 20;
    huge.vCount = 1 << 20;
    Zev5NurbsTestBody negative;
    negative.uCount = -2;
    Zev5NurbsTestBody extraKnot;
    extraKnot.extraUKnots = 1;
    Zev5NurbsTestBody missingKnot;
    missingKnot.extraUKnots = -1;
    Zev5NurbsTestBody unknownForm;
    // Neither word is a form the reader knows, not even "Periodic". With five knots written in
    // each direction, the error expected is the one about the form and not one about the knots.
    unknownForm.uForm = "Periodic";
    unknownForm.vForm = "Twisted";
    unknownForm.extraUKnots = 1;
    unknownForm.extraVKnots = 1;
    Zev5NurbsTestBody hugeOrder;
    // The order alone asks for far more knots than the four in the file. The surface must stay
    // unsized, although the error reported is about the knots and not the points.
    hugeOrder.uOrder = 1 << 30;
    Zev5NurbsTestBody zeroWeight;
    zeroWeight.weight = 0.0;
    // The last column tells a surface that was sized but rejected later, with 4 points, from one
    // that was never sized, with 0.
    const Case cases[] = {
        {"extra point value", extraPoint, "Control point definition error (wrong number of data)", 4},
        {"huge dimensions", huge, "Control point definition error (wrong number of data)", 0},
        {"negative dimensions", negative, "Control point definition error (wrong number of data)", 0},
        {"extra knot", extraKnot, "U knot vector definition error (wrong number of data)", 4},
        {"missing knot", missingKnot, "U knot vector definition error (wrong number of data)", 4},
        {"huge order", hugeOrder, "U knot vector definition error (wrong number of data)", 0},
        {"unknown form", unknownForm, "Type of nurb unknown", 4},
        {"zero weight", zeroWeight, "Weight must be greater than 0 (invalid data)", 4},
    };
    for (const Case& c : cases) {
        // The read as a whole still succeeds. A bad body is reported through the status only, and
        // the node keeps its NURBS attribute.
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) { WriteZev5NurbsTestModel(file, c.body); })) << c.what;
        EXPECT_TRUE(status.IsError()) << c.what;
        EXPECT_STREQ(status.GetErrorText(), c.message) << c.what;
        auto* nurbs = static_cast<ZevNurbs*>(scene->GetRootNode()->FindChild("Surface", true)->GetNodeAttribute());
        ASSERT_NE(nurbs, nullptr) << c.what;
        EXPECT_EQ(nurbs->GetControlPointsCount(), c.controlPoints) << c.what;
        // Rejected points are not read.
        if (c.controlPoints > 0 && c.body.extraPointValues > 0) {
            EXPECT_EQ(nurbs->GetControlPoints()[1], ZevVector4(0.0, 0.0, 0.0, 1.0)) << c.what;
        }
    }
}

// Writes a 2 x 2 patch. pointValues counts single numbers, three to a point and no weight, so 12
// fill the patch and smaller numbers leave it short.
void WriteZev5PatchTestModel(ZevStreamFieldFile& file, const std::vector<const char*>& types, int pointValues)
{
    WriteZev5TestModel(file, "Patch", [&](ZevStreamFieldFile& f) {
        f.FieldWriteNamedString("Type", "Patch");
        // With no types the field is left out altogether, which tests the default and not an empty
        // list.
        if (!types.empty()) {
            f.FieldWriteBegin("PatchType");
            for (const char* type : types)
                f.FieldWriteString(type);
            f.FieldWriteEnd();
        }
        WriteZev5TestInts(f, "Dimensions", {2, 2});
        // The pair is U, then V: closed in U only. The pair of "VCapped" below is bottom, then
        // top: capped at the top only.
        WriteZev5TestInts(f, "Closed", {1, 0});
        WriteZev5TestInts(f, "VCapped", {0, 1});
        f.FieldWriteBegin("Points");
        for (int i = 0; i < pointValues; ++i)
            f.FieldWriteDouble(i + 1.0);
        f.FieldWriteEnd();
    });
}

// A missing or unknown patch type falls back to linear, and known names match in any case. U and V
// are decided separately: "bspline" with "Foo" gives B-spline in U and linear in V.
TEST_P(Zev5NurbsTest, PatchTypesFlagsAndPoints)
{
    struct Case {
        std::vector<const char*> types;
        ZevPatch::EType u, v;
    };
    const Case cases[] = {{{}, ZevPatch::eLinear, ZevPatch::eLinear},
                          {{"bspline", "Foo"}, ZevPatch::eBSpline, ZevPatch::eLinear},
                          {{"BEZIERQUADRIC", "Cardinal"}, ZevPatch::eBezierQuadric, ZevPatch::eCardinal}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) { WriteZev5PatchTestModel(file, c.types, 12); }));
        auto* patch = static_cast<ZevPatch*>(scene->GetRootNode()->FindChild("Patch", true)->GetNodeAttribute());
        ASSERT_NE(patch, nullptr);
        ASSERT_TRUE(patch->GetClassId().Is(ZevPatch::ClassId));
        EXPECT_EQ(patch->GetPatchUType(), c.u);
        EXPECT_EQ(patch->GetPatchVType(), c.v);
        EXPECT_TRUE(patch->GetUClosed());
        EXPECT_FALSE(patch->GetVClosed());
        EXPECT_FALSE(patch->GetVCappedBottom());
        EXPECT_TRUE(patch->GetVCappedTop());
        ASSERT_EQ(patch->GetControlPointsCount(), 4);
        // The values count up from 1, so the last point takes 10, 11 and 12. The weight is not in
        // the file and comes out as 1.
        EXPECT_EQ(patch->GetControlPoints()[3], ZevVector4(10.0, 11.0, 12.0, 1.0));
    }
}

// The limit is one value per point, not three. For four points, 7 values are enough to size the
// patch, and 3 are not.
TEST_P(Zev5NurbsTest, PatchDimensionsNeedValuesBehindThem)
{
    // Fewer values than coordinates still size the patch; fewer values
    // than points do not.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5PatchTestModel(file, {}, 7); }));
    auto* patch = static_cast<ZevPatch*>(scene->GetRootNode()->FindChild("Patch", true)->GetNodeAttribute());
    ASSERT_EQ(patch->GetControlPointsCount(), 4);
    EXPECT_EQ(patch->GetControlPoints()[0], ZevVector4(1.0, 2.0, 3.0, 1.0));

    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5PatchTestModel(file, {}, 3); }));
    // The patch is fetched again from the scene after the second read; the pointer from the first
    // read is not used any further.
    patch = static_cast<ZevPatch*>(scene->GetRootNode()->FindChild("Patch", true)->GetNodeAttribute());
    EXPECT_EQ(patch->GetControlPointsCount(), 0);
    EXPECT_STREQ(status.GetErrorText(), "Control point definition error (wrong number of data)");
}

INSTANTIATE_TEST_SUITE_P(Forms, Zev5NurbsTest, ::testing::Bool());

} // namespace
