// Curves stored and retrieved through files on disk read back as they do
// through the in-memory field file, at every key version.
#include "scene/core/zev_memory_field_file.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "tests/scene/animation/kfcurve_test_support.h"
#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using CurveFlag = KFCurveKeyFlag;

void SetCurveKeyWords(KFCurve& curve, int index, uint32_t flags, float d0, float d1, uint32_t d2)
{
    const uint32_t data[4] = {KFCurveFloatWord(d0), KFCurveFloatWord(d1), d2, 0};
    curve.KeySetAttribute(index, flags, data);
}

// Keys of every interpolation and tangent kind, weights, extrapolation and
// colour: what each key version keeps of them differs.
void BuildCurveOfEveryKeyKind(KFCurve& curve)
{
    const uint32_t weights = KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight);
    for (int i = 0; i < 7; ++i)
        AddKey(curve, i * 0.5, static_cast<float>(i * i) - 3.25f);
    SetCurveKeyWords(curve, 0, CurveFlag::Constant | CurveFlag::ConstantNext, 0, 0, weights);
    SetCurveKeyWords(curve, 1, CurveFlag::Linear, 0, 0, weights);
    SetCurveKeyWords(curve, 2, CurveFlag::Cubic | CurveFlag::TangeantAuto, 0, 0, weights);
    SetCurveKeyWords(curve, 3, CurveFlag::Cubic | CurveFlag::TangeantTCB, 0.25f, -0.5f, KFCurveFloatWord(0.75f));
    SetCurveKeyWords(curve, 4, CurveFlag::Cubic | CurveFlag::TangeantUser | CurveFlag::WeightedRight, 1.5f, -0.5f,
                     KFCurveHalvesWord(2000, kKFCurveDefaultWeight));
    SetCurveKeyWords(curve, 5, CurveFlag::Cubic | CurveFlag::TangeantUserBreak, 2.0f, 3.0f, weights);
    SetCurveKeyWords(curve, 6, CurveFlag::Linear, 0, 0, weights);
    curve.SetValue(4.5f);
    const float color[3] = {0.25f, 0.5f, 0.75f};
    curve.SetColor(color);
    curve.SetPreExtrapolation(KFCurveExtrapolation::Repetition);
    curve.SetPreRepetition(2);
    curve.SetPostExtrapolation(KFCurveExtrapolation::MirrorRepetition);
    curve.SetPostRepetition(3);
}

// dataWords: how many of each key's four data words must match.
void ExpectCurvesEqual(const KFCurve& read, const KFCurve& expected, int dataWords)
{
    ASSERT_EQ(read.KeyGetCount(), expected.KeyGetCount());
    EXPECT_EQ(read.GetValue(), expected.GetValue());
    float a[3], b[3];
    read.GetColor(a);
    expected.GetColor(b);
    EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
    EXPECT_EQ(read.GetPreExtrapolation(), expected.GetPreExtrapolation());
    EXPECT_EQ(read.GetPreRepetition(), expected.GetPreRepetition());
    EXPECT_EQ(read.GetPostExtrapolation(), expected.GetPostExtrapolation());
    EXPECT_EQ(read.GetPostRepetition(), expected.GetPostRepetition());
    for (int i = 0; i < read.KeyGetCount(); ++i) {
        EXPECT_EQ(read.KeyGetTime(i).Get(), expected.KeyGetTime(i).Get()) << "key " << i;
        EXPECT_EQ(read.KeyGetValue(i), expected.KeyGetValue(i)) << "key " << i;
        const KFCurveKeyAttr* r = read.KeyGetAttribute(i);
        const KFCurveKeyAttr* e = expected.KeyGetAttribute(i);
        EXPECT_EQ(r->flags, e->flags) << "key " << i;
        for (int word = 0; word < dataWords; ++word)
            EXPECT_EQ(r->data[word], e->data[word]) << "key " << i << " word " << word;
    }
}

struct CurveFileForm {
    const char* name;
    ZevTestFileForm form;
};

class ZevFieldFileCurves : public KFCurveTest {};

TEST_F(ZevFieldFileCurves, EveryKeyVersionReadsBackAsInMemory)
{
    ScratchFolder scratch;
    const CurveFileForm forms[] = {
        {"binary32", {false, true, false, 7400, true, false}},
        {"binary64", {true, true, false, 7500, true, false}},
        {"enciphered64", {true, true, true, 7500, true, false}},
        {"ascii", {false, false, false, 7500, true, false}},
    };
    KFCurve written;
    BuildCurveOfEveryKeyKind(written);
    for (const CurveFileForm& entry : forms) {
        for (int version = 4004; version <= 4009; ++version) {
            SCOPED_TRACE(::testing::Message() << entry.name << " key version " << version);
            ZevMemoryFieldFile memory(entry.form.binary);
            ASSERT_TRUE(written.Store(&memory, false, true, version));
            memory.Rewind();
            KFCurve fromMemory;
            const bool memoryRead = fromMemory.Retrieve(&memory, false, true);
            const std::string memoryStatus = memory.GetStatus().IsError() ? memory.GetStatus().GetErrorText() : "";

            // In a block of its own, with a sibling after it, as a scene
            // writer places a curve.
            const std::string path = scratch.Sub(std::string(entry.name) + std::to_string(version) + ".zev");
            ASSERT_EQ(WriteZevTestFile(path, entry.form,
                                       [&](ZevStreamFieldFile& file) {
                                           file.FieldWriteBegin("Curve");
                                           file.FieldWriteBlockBegin();
                                           EXPECT_TRUE(written.Store(&file, false, true, version));
                                           file.FieldWriteBlockEnd();
                                           file.FieldWriteEnd();
                                           file.FieldWriteNamedInt("After", 11);
                                       }),
                      "");
            ZevStreamFieldFile file(entry.form.wide);
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
            ASSERT_TRUE(file.FieldReadBegin("Curve"));
            ASSERT_TRUE(file.FieldReadBlockBegin());
            KFCurve fromFile;
            EXPECT_EQ(fromFile.Retrieve(&file, false, true), memoryRead);
            EXPECT_EQ(file.GetStatus().IsError() ? file.GetStatus().GetErrorText() : "", memoryStatus);
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
            EXPECT_EQ(file.FieldReadNamedInt("After", 0), 11);
            // Key version 4007 keeps the data words of ASCII files as float
            // text: the weight and velocity words, int16 pairs, do not
            // survive it (the reason later versions write them as ints).
            const bool wordsAsFloatText = !entry.form.binary && version == 4007;
            ExpectCurvesEqual(fromFile, fromMemory, wordsAsFloatText ? 2 : 4);
            // The versions this system writes keep every key; 4006 and 4008
            // are only read, and a curve stored at 4006 is read as corrupt
            // from memory and file alike.
            if (version != 4006) {
                EXPECT_EQ(memoryStatus, "");
                EXPECT_EQ(fromFile.KeyGetCount(), written.KeyGetCount());
            }
        }
    }
}

} // namespace
