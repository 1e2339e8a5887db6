// The matrix converter: sampling, composition through the pivot sets,
// rotation orders, slopes of user keys, refusals and the node form.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/zev_anim_curve_filter_matrix_converter.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_status.h"

#include <string>

namespace {

using Flag = KFCurveKeyFlag;
using Converter = ZevAnimCurveFilterMatrixConverter;

// Feeds nine curves, or three nodes for translation, rotation and scaling, to the matrix converter
// and checks the sampled keys, the values written back and the status. Most tests sample at the
// period returned here, a thirtieth of a second in whole ticks, so one second of animation gives
// 31 keys. Rotations are compared as matrices, because the angles themselves change with the
// rotation order. The refusal tests also check that the input keeps its keys.
ZevTime Frame()
{
    return ZevTime(ZevTime::kTicksPerSecond / 30);
}

// Two different sets of angles can describe the same rotation under different orders, so both are
// turned into matrices first and the matrices compared. The angles are streamed only to make a
// failure readable.
void ExpectSameRotation(const ZevVector4& a, int orderA, const ZevVector4& b, int orderB, double tolerance)
{
    ZevAffineMatrix ma;
    ZevAffineMatrix mb;
    ZevRotationOrder(orderA).V2M(ma, a);
    ZevRotationOrder(orderB).V2M(mb, b);
    EXPECT_EQ(ma.Compare(mb, tolerance), 0) << a[0] << " " << a[1] << " " << a[2] << " / " << b[0] << " " << b[1]
                                            << " " << b[2];
}

class MatrixConverterTest : public CurveFilterTest {
protected:
    // Translation, rotation and scaling curves, keyed at the given times
    // (linear) with the given values, or left without keys (evaluating to
    // 0) when empty.
    void MakeCurves(const std::vector<std::vector<float>>& values, const std::vector<double>& times)
    {
        // The outer list must have nine entries. A channel with no values also gets no times, so
        // its two lists keep the same length; each other channel needs as many values as there are
        // times.
        for (int i = 0; i < 9; ++i)
            curves[i] = NewCurve(values[i], Flag::Linear, 0, values[i].empty() ? std::vector<double>() : times);
    }
    ZevAnimCurveNode* NewNode(ZevBuiltInDataType type, const char* name)
    {
        // The holder is created on first use and then shared, so the nodes of one test drive
        // properties of the same object.
        if (!holder)
            holder = ZevObject::Create(scene, "holder");
        ZevProperty property = ZevProperty::Create(holder, ZevGetBuiltInDataType(type), name);
        return ZevAnimCurveNode::CreateTypedCurveNode(property, scene);
    }

    // The order matters to the converter: 0 to 2 are translation X, Y and Z, 3 to 5 rotation, and
    // 6 to 8 scaling.
    ZevAnimCurve* curves[9] = {};
    ZevObject* holder = nullptr;
};

} // namespace

TEST_F(MatrixConverterTest, SamplesRunAtThePeriodAndEndExactlyAtTheStop)
{
    // The first key lies at 0.01 s, inside the first frame of about 0.033 s, so sampling must
    // begin at 0 and not at the key. From 0 to 1 s that makes 30 steps and 31 keys.
    MakeCurves({{0, 3}, {}, {}, {}, {}, {}, {}, {}, {}}, {0.01, 1.0});
    Converter converter;
    converter.SetPeriod(Frame());
    // The source order is left at its default, which the other tests read as 0, so order 5 gives
    // the converter something to convert.
    converter.SetDestinationRotationOrder(5);
    ASSERT_TRUE(converter.Apply(curves, 9));
    ASSERT_EQ(curves[0]->KeyGetCount(), 31);
    // Snapped down to the period.
    EXPECT_EQ(curves[0]->KeyGetTime(0), ZevTime(0));
    EXPECT_EQ(curves[0]->KeyGetTime(1), Frame());
    EXPECT_EQ(curves[0]->KeyGetTime(30), Seconds(1.0));
    // The rotation curve had no keys, yet it receives the full set of samples: the nine channels
    // are converted together over one common span.
    EXPECT_EQ(curves[3]->KeyGetCount(), 31);

    ZevStatus status;
    EXPECT_FALSE(converter.Apply(curves, 8, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "9 curves required");
}

TEST_F(MatrixConverterTest, AnotherRotationOrderKeepsTheRotations)
{
    Converter converter;
    converter.SetPeriod(Frame());
    converter.SetDestinationRotationOrder(5);

    // Without keys only the defaults change, in double precision.
    MakeCurves({{}, {}, {}, {}, {}, {}, {}, {}, {}}, {});
    Converter::Defaults defaults;
    defaults.translation = ZevVector4(1.0, 2.0, 3.0);
    defaults.rotation = ZevVector4(10.0, 20.0, 30.0);
    defaults.scaling = ZevVector4(2.0, 2.0, 2.0);
    // The structure is both input and output: the converted values are written back into it, and
    // since no curve has a key, none may gain one.
    ASSERT_TRUE(converter.ApplyWithDefaults(curves, defaults));
    ExpectSameRotation(ZevVector4(10.0, 20.0, 30.0), 0, defaults.rotation, 5, 1e-9);
    EXPECT_NEAR(defaults.translation[1], 2.0, 1e-9);
    EXPECT_NEAR(defaults.scaling[2], 2.0, 1e-9);
    for (ZevAnimCurve* curve : curves)
        EXPECT_EQ(curve->KeyGetCount(), 0);

    // The three angles move linearly, so the source rotation can be worked out again at any
    // sample. Translation X stays at 1 and scaling X at 2, to show that changing the order leaves
    // them alone.
    MakeCurves({{1, 1}, {}, {}, {10, 40}, {20, -30}, {30, 60}, {2, 2}, {1, 1}, {1, 1}}, {0.0, 1.0});
    ASSERT_TRUE(converter.Apply(curves, 9));
    ASSERT_EQ(curves[3]->KeyGetCount(), 31);
    // At i = 15, t is 0.5 and the source angles are 25, -5 and 45. The tolerance is wider than for
    // the defaults above because key values are stored as floats.
    for (int i = 0; i < 31; i += 5) {
        const double t = i / 30.0;
        const ZevVector4 source(10.0 + 30.0 * t, 20.0 - 50.0 * t, 30.0 + 30.0 * t);
        const ZevVector4 converted(curves[3]->KeyGetValue(i), curves[4]->KeyGetValue(i), curves[5]->KeyGetValue(i));
        ExpectSameRotation(source, 0, converted, 5, 1e-5);
        EXPECT_NEAR(curves[0]->KeyGetValue(i), 1.0f, 1e-5);
        EXPECT_NEAR(curves[6]->KeyGetValue(i), 2.0f, 1e-5);
    }
}

TEST_F(MatrixConverterTest, PivotSlotsMoveTheTranslation)
{
    MakeCurves({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {90, 90}, {1, 1}, {1, 1}, {1, 1}}, {0.0, 1.0});
    Converter converter;
    converter.SetPeriod(Frame());
    // The flag is cleared beforehand so that finding it set afterwards proves the converter raised
    // it during this run.
    converter.SetTranslationChanged(false);
    ZevAffineMatrix pivot;
    pivot.SetTranslation(ZevVector4(1.0, 0.0, 0.0, 1.0));
    converter.SetSourceMatrix(11, pivot);
    ASSERT_TRUE(converter.Apply(curves, 9));
    EXPECT_TRUE(converter.GetTranslationChanged());
    ASSERT_EQ(curves[0]->KeyGetCount(), 31);
    // Turning a quarter about a pivot at (1, 0, 0) moves the origin.
    EXPECT_NEAR(curves[0]->KeyGetValue(7), 1.0f, 1e-5);
    // Seen from the pivot the origin lies at (-1, 0). A quarter turn takes that to (0, -1), and
    // adding the pivot back gives (1, -1).
    EXPECT_NEAR(curves[1]->KeyGetValue(7), -1.0f, 1e-5);
    EXPECT_NEAR(curves[5]->KeyGetValue(7), 90.0f, 1e-4);
}

TEST_F(MatrixConverterTest, UserKeysGetFiniteDifferenceSlopes)
{
    MakeCurves({{}, {}, {}, {}, {}, {}, {}, {}, {}}, {});
    // The key in the middle gives the curve a rise and a fall, so the slopes checked below take
    // both signs.
    curves[0] = NewCurve({0.0f, 1.0f, 0.0f}, Flag::Cubic, Flag::TangeantUser, {0.0, 0.5, 1.0});
    Converter converter;
    converter.SetPeriod(Frame());
    // Source and destination are set up alike here, so the conversion has to be forced for the
    // curve to be resampled.
    converter.SetForceConversion(true);
    ASSERT_TRUE(converter.Apply(curves, 9));
    ASSERT_EQ(curves[0]->KeyGetCount(), 31);
    const double period = 1.0 / 30.0;
    // The samples tried are 1, 8, 15, 22 and 29. Each segment has one slope, the difference of its
    // two values over the period, and it must appear both as the left slope of the later key and
    // as the right slope of the earlier one.
    for (int i = 1; i < 31; i += 7) {
        const float slope =
            static_cast<float>((curves[0]->KeyGetValue(i) - curves[0]->KeyGetValue(i - 1)) / period);
        EXPECT_NEAR(curves[0]->KeyGetLeftDerivative(i), slope, 1e-3) << i;
        EXPECT_NEAR(curves[0]->KeyGetRightDerivative(i - 1), slope, 1e-3) << i;
    }
    // The samples must remain user keys, otherwise the slopes written to them would not be the
    // ones in force.
    EXPECT_EQ(curves[0]->KeyGetTangentMode(3), Flag::TangeantUser);
}

TEST_F(MatrixConverterTest, ZeroPeriodIsRefusedBeforeAnythingChanges)
{
    MakeCurves({{0, 3}, {}, {}, {}, {}, {}, {}, {}, {}}, {0.0, 1.0});
    Converter converter;
    ZevStatus status;
    // No period was set on this converter, and its default of zero cannot be stepped by. The two
    // original keys must survive the refusal.
    EXPECT_FALSE(converter.Apply(curves, 9, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(curves[0]->KeyGetCount(), 2);

    ZevAnimCurveNode* nodes[3] = {NewNode(ZevBuiltInDataType::LclTranslation, "Lcl Translation"),
                                  NewNode(ZevBuiltInDataType::LclRotation, "Lcl Rotation"),
                                  NewNode(ZevBuiltInDataType::LclScaling, "Lcl Scaling")};
    // NeedApply does not look at the period, so it can answer true for nodes that Apply then
    // refuses.
    EXPECT_TRUE(converter.NeedApply(nodes, &status));
    EXPECT_FALSE(converter.Apply(nodes, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    // The refusal comes before the node form creates any curves.
    EXPECT_EQ(nodes[0]->GetCurve(0, 0), nullptr);
}

TEST_F(MatrixConverterTest, EqualSetsReportNoChangeButStillRunThePasses)
{
    ZevAnimCurveNode* nodes[3] = {NewNode(ZevBuiltInDataType::LclTranslation, "Lcl Translation"),
                                  NewNode(ZevBuiltInDataType::LclRotation, "Lcl Rotation"),
                                  NewNode(ZevBuiltInDataType::LclScaling, "Lcl Scaling")};
    // Five equal keys at successive frames give the reduction pass a curve it can empty
    // completely.
    ZevAnimCurve* translationX = nodes[0]->CreateCurve(nodes[0]->GetName(), 0u);
    for (int k = 0; k < 5; ++k)
        translationX->KeySet(k, Frame() * k, 0.0f, Flag::Linear, 0, 0, 0, 0, kKFCurveOneThird, kKFCurveOneThird, 0,
                             0);
    // The step from 170 to -170 is a jump of -340 degrees. Unrolling adds 360 to the last key,
    // giving 190 and a step of only 20.
    const float x[3] = {0.0f, 170.0f, -170.0f};
    ZevAnimCurve* rotation[3];
    for (unsigned int c = 0; c < 3; ++c) {
        rotation[c] = nodes[1]->CreateCurve(nodes[1]->GetName(), c);
        for (int k = 0; k < 3; ++k)
            rotation[c]->KeySet(k, Frame() * k, c == 0 ? x[k] : 0.0f, Flag::Linear, 0, 0, 0, 0, kKFCurveOneThird,
                                kKFCurveOneThird, 0, 0);
    }

    Converter converter;
    converter.SetPeriod(Frame());
    ZevStatus status;
    // False here means that source and destination describe the same transform. It does not mean
    // the curves were left alone, as the checks that follow show, so a caller must not treat them
    // as unmodified.
    EXPECT_FALSE(converter.Apply(nodes, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "No key were changed by filter");
    // Unrolled, resampled at the same frames, and kept by the reducer.
    EXPECT_EQ(Values(rotation[0]), (std::vector<float>{0.0f, 170.0f, 190.0f}));
    // The flat translation lost every key, and with them its curve.
    EXPECT_EQ(nodes[0]->GetCurve(0, 0), nullptr);
    // Scaling never had a curve and must not be left with one.
    EXPECT_EQ(nodes[2]->GetCurve(0, 0), nullptr);
}

TEST_F(MatrixConverterTest, NodeFormConvertsChannelValuesOfUnkeyedNodes)
{
    ZevAnimCurveNode* nodes[3] = {NewNode(ZevBuiltInDataType::LclTranslation, "Lcl Translation"),
                                  NewNode(ZevBuiltInDataType::LclRotation, "Lcl Rotation"),
                                  NewNode(ZevBuiltInDataType::LclScaling, "Lcl Scaling")};
    // The rotation lives only in the channel values 10, 20 and 30. With no curves to sample, the
    // converter reads these and writes its result back to the same channels.
    for (int c = 0; c < 3; ++c)
        nodes[1]->SetChannelValue(c, 10.0 * (c + 1));
    nodes[2]->SetChannelValue(0, 0.0);
    Converter converter;
    converter.SetPeriod(Frame());
    converter.SetDestinationRotationOrder(5);
    ASSERT_TRUE(converter.Apply(nodes));
    const ZevVector4 converted(nodes[1]->GetChannel(0).Get<double>(), nodes[1]->GetChannel(1).Get<double>(),
                               nodes[1]->GetChannel(2).Get<double>());
    ExpectSameRotation(ZevVector4(10.0, 20.0, 30.0), 0, converted, 5, 1e-9);
    // A zero scale reads as 1.
    EXPECT_NEAR(nodes[2]->GetChannel(0).Get<double>(), 1.0, 1e-12);
    // Converting the channel values alone must not leave a rotation curve behind.
    EXPECT_EQ(nodes[1]->GetCurve(0, 0), nullptr);
}

// Keys further apart than the samples a curve can hold: nothing is
// sampled, the curves keep their keys and the filter says it failed.
TEST_F(MatrixConverterTest, ASpanTooLongToSampleIsRefused)
{
    // 500 days are 43,200,000 seconds, which at 30 samples a second would ask for 1,296,000,000
    // keys.
    const double days = 500.0 * 24.0 * 3600.0;
    MakeCurves({{0, 3}, {}, {}, {}, {}, {}, {}, {}, {}}, {0.0, days});
    Converter converter;
    converter.SetPeriod(Frame());
    ZevStatus status;
    EXPECT_FALSE(converter.Apply(curves, 9, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(Values(curves[0]), (std::vector<float>{0.0f, 3.0f}));
}
