/*
 * Stores curves in a field file held in memory, rewinds it and reads them back, and also writes
 * damaged files by hand to see which keys survive. Two layouts are covered: a "Key" field listing
 * one key after another, and parallel arrays of times, values and attributes, where reference
 * counts say how many successive keys share an attribute. The file has one read position, so a
 * test rewinds between writing and reading. Damage is reported through the file's status, while
 * Retrieve itself still returns true for damaged keys or arrays; it returns false when the default
 * value is absent.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

#include "scene/core/zev_memory_field_file.h"

#include <climits>
#include <cstring>
#include <string>

using Flag = KFCurveKeyFlag;
using KFCurveFileTest = KFCurveTest;

namespace {

// Writes the four attribute words directly. The first two are given as floats and stored by their
// bits; the third and fourth are taken raw, because the third holds a float for a TCB key and a
// packed pair of weights for the others.
void SetWords(KFCurve& curve, int index, uint32_t flags, float d0, float d1, uint32_t d2, uint32_t d3 = 0)
{
    const uint32_t data[4] = {KFCurveFloatWord(d0), KFCurveFloatWord(d1), d2, d3};
    curve.KeySetAttribute(index, flags, data);
}

// The round trip compares all four words of each attribute, so even keys that use no weights must
// start with the ones a reader gives them.
const uint32_t kDefaultWeights = KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight);

// One key of every kind the per-key form can carry without loss.
void BuildMixedCurve(KFCurve& curve)
{
    // The keys are added first with plain attributes, and the calls below then replace those by
    // index. The values run -3, -2, 1, 6, 13, 22, 33, all exact as floats.
    for (int i = 0; i < 7; ++i)
        AddKey(curve, i, static_cast<float>(i * i) - 3.0f);
    SetWords(curve, 0, Flag::Constant | Flag::ConstantNext, 0, 0, kDefaultWeights);
    SetWords(curve, 1, Flag::Linear, 0, 0, kDefaultWeights);
    SetWords(curve, 2, Flag::Cubic | Flag::TangeantAuto, 0, 0, kDefaultWeights);
    // The only key here whose third word is a float and not a pair of weights; a reader that
    // filled in default weights would lose the 0.75.
    SetWords(curve, 3, Flag::Cubic | Flag::TangeantTCB, 0.25f, -0.5f, KFCurveFloatWord(0.75f));
    // The right weight of 2000 differs from the default, so a weight dropped on the way shows up
    // in the comparison.
    SetWords(curve, 4, Flag::Cubic | Flag::TangeantUser | Flag::WeightedRight, 1.5f, -0.5f,
             KFCurveHalvesWord(2000, kKFCurveDefaultWeight));
    SetWords(curve, 5, Flag::Cubic | Flag::TangeantUserBreak, 2.0f, 3.0f, kDefaultWeights);
    SetWords(curve, 6, Flag::Linear, 0, 0, kDefaultWeights);
    curve.SetValue(4.5f);
    const float color[3] = {0.25f, 0.5f, 0.75f};
    curve.SetColor(color);
    // Before and after the keys get different modes and counts, so a reader that mixed up the two
    // sides would be noticed.
    curve.SetPreExtrapolation(KFCurveExtrapolation::Repetition);
    curve.SetPreRepetition(2);
    curve.SetPostExtrapolation(KFCurveExtrapolation::KeepSlope);
    curve.SetPostRepetition(-1);
}

// Expects the curves to match bit for bit, with no tolerance. Attributes are compared by content,
// since two curves need not share the objects.
void ExpectSameCurve(const KFCurve& read, const KFCurve& written)
{
    // Must stop here on a mismatch, because the loop below uses the same index for both curves.
    ASSERT_EQ(read.KeyGetCount(), written.KeyGetCount());
    EXPECT_EQ(read.GetValue(), written.GetValue());
    float a[3], b[3];
    read.GetColor(a);
    written.GetColor(b);
    EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
    EXPECT_EQ(read.GetPreExtrapolation(), written.GetPreExtrapolation());
    EXPECT_EQ(read.GetPreRepetition(), written.GetPreRepetition());
    EXPECT_EQ(read.GetPostExtrapolation(), written.GetPostExtrapolation());
    EXPECT_EQ(read.GetPostRepetition(), written.GetPostRepetition());
    for (int i = 0; i < read.KeyGetCount(); ++i) {
        EXPECT_EQ(read.KeyGetTime(i).Get(), written.KeyGetTime(i).Get()) << "key " << i;
        EXPECT_EQ(read.KeyGetValue(i), written.KeyGetValue(i)) << "key " << i;
        const KFCurveKeyAttr* r = read.KeyGetAttribute(i);
        const KFCurveKeyAttr* w = written.KeyGetAttribute(i);
        EXPECT_EQ(r->flags, w->flags) << "key " << i;
        for (int word = 0; word < 4; ++word)
            EXPECT_EQ(r->data[word], w->data[word]) << "key " << i << " word " << word;
    }
}

// The values of the first field of that name, as the reader sees them.
template <typename T>
std::vector<T> ReadArray(ZevMemoryFieldFile& file, const char* name, const T* (ZevFieldFile::*reader)(int&))
{
    // Stays empty when the field is absent, and also when the chosen reader finds values of
    // another type and reports none. A test can therefore tell the stored type by trying two
    // readers.
    std::vector<T> values;
    if (file.FieldReadBegin(name)) {
        int count = 0;
        const T* data = (file.*reader)(count);
        // Copied before the field is closed, so the result does not depend on the file's further
        // state.
        values.assign(data, data + count);
        file.FieldReadEnd();
    }
    // Lets the next call search from the start again, so fields can be read in whatever order a
    // test likes.
    file.Rewind();
    return values;
}

// The default value is needed for Retrieve to accept the file at all, and the key version tells it
// which layout follows. Tests of the per-key form add "KeyCount" themselves.
void WriteHeader(ZevMemoryFieldFile& file, int keyVersion)
{
    file.FieldWriteNamedDouble("Default", 0.0);
    file.FieldWriteNamedInt("KeyVer", keyVersion);
}

// Picks the writer from the element type at compile time; the branches not chosen are never
// instantiated, so their pointer types need not fit. Callers name T outright because a list such
// as {0, 1} would otherwise be taken as int and not as int64_t.
template <typename T>
void WriteArrayField(ZevMemoryFieldFile& file, const char* name, std::initializer_list<T> values)
{
    file.FieldWriteBegin(name);
    if constexpr (std::is_same_v<T, int64_t>)
        file.FieldWriteArrayInt64(static_cast<int>(values.size()), values.begin());
    else if constexpr (std::is_same_v<T, float>)
        file.FieldWriteArrayFloat(static_cast<int>(values.size()), values.begin());
    else if constexpr (std::is_same_v<T, double>)
        file.FieldWriteArrayDouble(static_cast<int>(values.size()), values.begin());
    else
        file.FieldWriteArrayInt(static_cast<int>(values.size()), values.begin());
    file.FieldWriteEnd();
}

// Keys 0..count-1 at one-tick steps, all linear, in the array form.
void WriteLinearArrays(ZevMemoryFieldFile& file, std::initializer_list<int64_t> times,
                       std::initializer_list<int32_t> refCounts)
{
    // The times decide how many values are written, the reference counts how many attributes.
    // Nothing makes the counts add up to the number of keys, which is how the damaged cases are
    // formed.
    WriteHeader(file, 4009);
    WriteArrayField<int64_t>(file, "KeyTime", times);
    std::vector<float> values(times.size(), 1.0f);
    file.FieldWriteBegin("KeyValueFloat");
    file.FieldWriteArrayFloat(static_cast<int>(values.size()), values.data());
    file.FieldWriteEnd();
    std::vector<int32_t> flags(refCounts.size(), static_cast<int32_t>(Flag::Linear));
    // Four data words belong to each attribute, not to each key.
    std::vector<float> words(4 * refCounts.size(), 0.0f);
    file.FieldWriteBegin("KeyAttrFlags");
    file.FieldWriteArrayInt(static_cast<int>(flags.size()), flags.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("KeyAttrDataFloat");
    file.FieldWriteArrayFloat(static_cast<int>(words.size()), words.data());
    file.FieldWriteEnd();
    WriteArrayField<int32_t>(file, "KeyAttrRefCount", refCounts);
}

// Two linear keys of the array form, the values written by writeValues.
template <typename WriteValues>
void WriteTwoLinearKeys(ZevMemoryFieldFile& file, WriteValues writeValues)
{
    // Both keys share one attribute, hence one flag word, four data words and a reference count of
    // 2. The caller supplies only the value field, so the rest of the file stays sound.
    WriteHeader(file, 4009);
    WriteArrayField<int64_t>(file, "KeyTime", {0, 1});
    writeValues(file);
    WriteArrayField<int32_t>(file, "KeyAttrFlags", {static_cast<int32_t>(Flag::Linear)});
    WriteArrayField<float>(file, "KeyAttrDataFloat", {0, 0, 0, 0});
    WriteArrayField<int32_t>(file, "KeyAttrRefCount", {2});
}

// One linear key of the per-key form.
void WriteLinearKey(ZevMemoryFieldFile& file, ZevTime time, double value)
{
    // The parts of a key carry no names and are told apart by order alone: time, value, then the
    // interpolation letter. The caller must have opened the "Key" field.
    file.FieldWriteTime(time);
    file.FieldWriteDouble(value);
    file.FieldWriteCharacter('L');
}

// Compared as a whole with the status text, so it has to match the reader's message to the letter.
const std::string kCorrupt = "Corrupted animation data.";

} // namespace

TEST_F(KFCurveFileTest, EveryWrittenKeyVersionReadsBackInBothEncodings)
{
    // The versions cover both layouts, and each is written in binary and in text. The curve is
    // built anew for every combination.
    for (const bool binary : {true, false}) {
        for (const int version : {4004, 4005, 4007, 4009}) {
            KFCurve written;
            BuildMixedCurve(written);
            ZevMemoryFieldFile file(binary);
            EXPECT_TRUE(written.Store(&file, false, true, version));
            file.Rewind();
            KFCurve read;
            ASSERT_TRUE(read.Retrieve(&file, false, true)) << version;
            SCOPED_TRACE(::testing::Message() << "binary " << binary << " version " << version);
            EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
            ExpectSameCurve(read, written);
            EXPECT_TRUE(read.IsValid());
        }
    }
}

TEST_F(KFCurveFileTest, ArrayFormKeepsEveryBitOfTheAttribute)
{
    KFCurve written;
    AddKey(written, 0, 1.0f);
    AddKey(written, 1, 2.0f);
    // Puts something in all four words, although an auto key is not defined by slopes given by
    // hand. The negative half-word -77 would also reveal a lost sign.
    SetWords(written, 0, Flag::Cubic | Flag::TangeantAuto | Flag::GenericTimeIndependent | Flag::VelocityRight, 0.5f,
             -0.25f, KFCurveHalvesWord(1234, 4321), KFCurveHalvesWord(-77, 99));
    for (const bool binary : {true, false}) {
        ZevMemoryFieldFile file(binary);
        written.Store(&file, false, false, 4009);
        file.Rewind();
        KFCurve read;
        ASSERT_TRUE(read.Retrieve(&file, false, false));
        ExpectSameCurve(read, written);
    }
}

TEST_F(KFCurveFileTest, CurveWithoutKeysWritesDefaultAndColourOnly)
{
    KFCurve written;
    written.SetValue(2.0f);
    ZevMemoryFieldFile file;
    written.Store(&file, false, true, 4009);
    file.Rewind();
    EXPECT_EQ(file.CountFields("Default"), 1);
    EXPECT_EQ(file.CountFields("Color"), 1);
    // Without keys no key version is written either, so its absence shows that the whole key part
    // was left out.
    EXPECT_EQ(file.CountFields("KeyVer"), 0);

    KFCurve read;
    // Set before reading because this file says nothing about extrapolation; the reader has to
    // leave the mode as it finds it and not reset it.
    read.SetPostExtrapolation(KFCurveExtrapolation::MirrorRepetition);
    ASSERT_TRUE(read.Retrieve(&file));
    EXPECT_EQ(read.KeyGetCount(), 0);
    EXPECT_EQ(read.GetValue(), 2.0f);
    EXPECT_EQ(read.GetPostExtrapolation(), KFCurveExtrapolation::MirrorRepetition);

    ZevMemoryFieldFile onlyDefault;
    // Now the curve has keys and a colour, so their absence below is due to the first flag given
    // to Store and not to an empty curve.
    BuildMixedCurve(written);
    written.Store(&onlyDefault, true, true, 4009);
    onlyDefault.Rewind();
    EXPECT_EQ(onlyDefault.CountFields("Color"), 0);
    EXPECT_EQ(onlyDefault.CountFields("KeyTime"), 0);
}

TEST_F(KFCurveFileTest, ExtrapolationBlocksAndLetters)
{
    struct Case {
        int mode;
        int repetition;
        int version;
        bool written;
        char letter;
    };
    // Constant with no repetition needs no block, but a count of 3 is enough to call for one.
    // Relative repetition has the letter A at 4009, while at 4007 it is written as C and its mode
    // is lost.
    const Case cases[] = {
        {KFCurveExtrapolation::Constant, 0, 4009, false, 0},
        {KFCurveExtrapolation::Constant, 3, 4009, true, 'C'},
        {KFCurveExtrapolation::RelativeRepetition, 0, 4009, true, 'A'},
        {KFCurveExtrapolation::RelativeRepetition, 0, 4007, true, 'C'},
        {KFCurveExtrapolation::MirrorRepetition, -1, 4005, true, 'M'},
    };
    for (const Case& c : cases) {
        KFCurve curve;
        AddKey(curve, 0, 1.0f);
        curve.SetPostExtrapolation(c.mode);
        curve.SetPostRepetition(c.repetition);
        ZevMemoryFieldFile file;
        curve.Store(&file, false, false, c.version);
        file.Rewind();
        EXPECT_EQ(file.CountFields("Pre-Extrapolation"), 0);
        // Also opens the field when it is there, which the reads below depend on. Where no block
        // is expected the case ends here.
        ASSERT_EQ(file.FieldReadBegin("Post-Extrapolation"), c.written) << c.mode << " at " << c.version;
        if (!c.written)
            continue;
        ASSERT_TRUE(file.FieldReadBlockBegin());
        // The fallbacks '?' and 99 occur in no case, so a missing entry cannot pass for a stored
        // one.
        EXPECT_EQ(file.FieldReadNamedCharacter("Type", '?'), c.letter);
        EXPECT_EQ(file.FieldReadNamedInt("Repetition", 99), c.repetition);
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        file.Rewind();
        KFCurve read;
        read.Retrieve(&file, false, false);
        // The expected mode follows from the letter and not from the mode that was set: relative
        // repetition stored at 4007 comes back as constant.
        EXPECT_EQ(read.GetPostExtrapolation(),
                  c.letter == 'A' ? KFCurveExtrapolation::RelativeRepetition
                                  : c.letter == 'C' ? KFCurveExtrapolation::Constant : c.mode);
    }
}

TEST_F(KFCurveFileTest, RunsOfSharedAttributesGiveReferenceCounts)
{
    KFCurve source;
    AddKey(source, 0, 0.0f, Flag::Linear);
    AddKey(source, 1, 0.0f, Flag::Constant);
    KFCurve shared;
    // Keys appended from the same source key share its attribute, so three keys from the first and
    // two from the second make runs of 3 and 2.
    for (int i = 0; i < 5; ++i)
        shared.KeyAppendFrom(Sec(i), source, i < 3 ? 0 : 1);
    ZevMemoryFieldFile file;
    shared.Store(&file, false, false, 4009);
    file.Rewind();
    EXPECT_EQ(ReadArray<int32_t>(file, "KeyAttrRefCount", &ZevFieldFile::FieldReadArrayInt),
              (std::vector<int32_t>{3, 2}));

    // Equal by value but three objects: three runs.
    KFCurve distinct;
    AddKey(distinct, 0, 0.0f, Flag::Linear);
    AddKey(distinct, 1, 0.0f, Flag::Constant);
    AddKey(distinct, 2, 0.0f, Flag::Linear);
    // Secures the premise of the check below: the two linear keys, parted by a constant one,
    // really hold separate attribute objects.
    ASSERT_NE(distinct.KeyGetAttribute(0), distinct.KeyGetAttribute(2));
    ZevMemoryFieldFile three;
    distinct.Store(&three, false, false, 4009);
    three.Rewind();
    EXPECT_EQ(ReadArray<int32_t>(three, "KeyAttrRefCount", &ZevFieldFile::FieldReadArrayInt),
              (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(KFCurveFileTest, AsciiDataWordsAreIntsFrom4008AndFloatsAt4007)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantUser, 1.5f, 2.5f);
    struct Case {
        bool binary;
        int version;
        bool ints;
    };
    // Text files hold the data words as integers at 4009 and as floats at 4007; binary files hold
    // floats even at 4009.
    for (const Case c : {Case{false, 4009, true}, Case{false, 4007, false}, Case{true, 4009, false}}) {
        ZevMemoryFieldFile file(c.binary);
        curve.Store(&file, false, false, c.version);
        file.Rewind();
        // Both readers are tried on the same field, and exactly one of them should return the four
        // words of the single key.
        const auto ints = ReadArray<int32_t>(file, "KeyAttrDataFloat", &ZevFieldFile::FieldReadArrayInt);
        const auto floats = ReadArray<float>(file, "KeyAttrDataFloat", &ZevFieldFile::FieldReadArrayFloat);
        EXPECT_EQ(ints.size(), c.ints ? 4u : 0u);
        ASSERT_EQ(floats.size(), c.ints ? 0u : 4u);
        // The integers are the raw bits of the floats: 1.5 is stored as 1069547520, which is
        // 0x3FC00000.
        if (c.ints)
            EXPECT_EQ(static_cast<uint32_t>(ints[0]), KFCurveFloatWord(1.5f));
        else
            EXPECT_EQ(floats[1], 2.5f);
    }
}

TEST_F(KFCurveFileTest, AsciiCommentsNameFlagsAndDataWords)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantUser, 1.5f, 2.5f);
    AddKey(curve, 1, 0.0f, Flag::Constant);
    ZevMemoryFieldFile ascii(false);
    curve.Store(&ascii, false, false, 4009);
    const std::string comments = ascii.GetComments();
    // The names of one key are joined by a bar and the keys by commas. The closing newline in the
    // pattern shows that nothing follows the second key.
    EXPECT_NE(comments.find("; KeyAttrFlags: Cubic|TangeantUser, Constant|ConstantStandard\n"), std::string::npos)
        << comments;
    // The pattern ends after the right weight, so what comes behind it is left open.
    EXPECT_NE(comments.find("; KeyAttrDataFloat: RightSlope:1.5, NextLeftSlope:2.5, RightWeight:0.333333"),
              std::string::npos)
        << comments;

    // At 4007 the words are already readable floats and get no comment; a binary file gets no
    // comments at all.
    ZevMemoryFieldFile at4007(false);
    curve.Store(&at4007, false, false, 4007);
    EXPECT_EQ(std::string(at4007.GetComments()).find("KeyAttrDataFloat"), std::string::npos);
    ZevMemoryFieldFile binary(true);
    curve.Store(&binary, false, false, 4009);
    EXPECT_STREQ(binary.GetComments(), "");
}

TEST_F(KFCurveFileTest, AutoKeyLettersByVersionAndNeighbour)
{
    struct Case {
        int version;
        bool nextIsUser;
        std::string letters;
    };
    // The first letter is for the cubic interpolation, the second for the tangent. At 4004 the
    // second letter of an auto key depends on its neighbour: a when the next key is auto as well,
    // d when it is a user key. Version 4005 adds a third letter.
    const Case cases[] = {{4005, false, "Ua n"}, {4004, false, "Ua"}, {4004, true, "Ud"}};
    for (const Case& c : cases) {
        KFCurve curve;
        AddKey(curve, 0, 0.0f);
        AddKey(curve, 1, 0.0f);
        SetWords(curve, 0, Flag::Cubic | Flag::TangeantAuto, 0, 0, kDefaultWeights);
        if (c.nextIsUser)
            SetWords(curve, 1, Flag::Cubic | Flag::TangeantUser, 0, 0, kDefaultWeights);
        ZevMemoryFieldFile file;
        curve.Store(&file, false, false, c.version);
        file.Rewind();
        ASSERT_TRUE(file.FieldReadBegin("Key"));
        // Time and value have to be read first, although unused, to bring the position to the
        // letters.
        file.FieldReadTime();
        file.FieldReadDouble();
        std::string letters;
        letters += file.FieldReadCharacter();
        letters += file.FieldReadCharacter();
        // Only 4005 has a third letter; the blank is put in by the test to set it apart and is not
        // in the file.
        if (c.version == 4005) {
            letters += ' ';
            letters += file.FieldReadCharacter();
        }
        EXPECT_EQ(letters, c.letters) << c.version;
    }
}

TEST_F(KFCurveFileTest, RepeatedTimeInPerKeyFormDropsTheKey)
{
    ZevMemoryFieldFile file;
    WriteHeader(file, 4005);
    // Agrees with the three keys written, so the repeated time is the only thing left to report.
    file.FieldWriteNamedInt("KeyCount", 3);
    file.FieldWriteBegin("Key");
    for (const auto& [ticks, value] : {std::pair<int64_t, double>{0, 1.0}, {0, 2.0}, {10, 3.0}})
        WriteLinearKey(file, ZevTime(ticks), value);
    file.FieldWriteEnd();
    file.Rewind();
    KFCurve curve;
    ASSERT_TRUE(curve.Retrieve(&file));
    ASSERT_EQ(curve.KeyGetCount(), 2);
    // Of two keys at the same time the first stays: the value is 1 and not 2.
    EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve.KeyGetValue(1), 3.0f);
    EXPECT_EQ(file.GetStatus().GetCode(), 1);
    EXPECT_EQ(file.GetStatus().GetErrorText(), kCorrupt);
}

// A key at a time no key can stand at (an infinity, or the first tick) is
// dropped like a key out of order, and the damage reported.
TEST_F(KFCurveFileTest, PerKeyTimesAtTheEndsOfTimeDropTheKey)
{
    for (const int64_t end : {INT64_MAX, INT64_MIN, -INT64_MAX}) {
        ZevMemoryFieldFile file;
        WriteHeader(file, 4005);
        file.FieldWriteNamedInt("KeyCount", 3);
        file.FieldWriteBegin("Key");
        // The extreme time goes first when negative and last when positive, so the times still
        // rise and only the extreme itself can be at fault. INT64_MIN gives {INT64_MIN, 10, 20},
        // INT64_MAX gives {0, 10, INT64_MAX}.
        const int64_t times[] = {end < 0 ? end : 0, 10, end < 0 ? 20 : end};
        for (int k = 0; k < 3; ++k)
            WriteLinearKey(file, ZevTime(times[k]), k + 1.0);
        file.FieldWriteEnd();
        file.Rewind();
        KFCurve curve;
        curve.Retrieve(&file);
        ASSERT_EQ(curve.KeyGetCount(), 2) << end;
        EXPECT_EQ(curve.KeyGetTime(0).Get(), end < 0 ? 10 : 0) << end;
        EXPECT_EQ(curve.KeyGetTime(1).Get(), end < 0 ? 20 : 10) << end;
        EXPECT_EQ(file.GetStatus().GetErrorText(), kCorrupt) << end;
    }
}

// A declared key count far above the values present costs nothing.
TEST_F(KFCurveFileTest, OversizedKeyCountReadsTheKeysPresent)
{
    ZevMemoryFieldFile file;
    WriteHeader(file, 4005);
    // The largest 32-bit signed count against a single key. The reader has to go by the values it
    // finds, keep that key and report the difference.
    file.FieldWriteNamedInt("KeyCount", 0x7FFFFFFF);
    file.FieldWriteBegin("Key");
    WriteLinearKey(file, ZevTime(5), 1.0);
    file.FieldWriteEnd();
    file.Rewind();
    KFCurve curve;
    curve.Retrieve(&file);
    EXPECT_EQ(curve.KeyGetCount(), 1);
    EXPECT_EQ(file.GetStatus().GetErrorText(), kCorrupt);
}

TEST_F(KFCurveFileTest, WrongValueTypeInBinaryKeyFieldMakesTheKeyCorrupt)
{
    ZevMemoryFieldFile file;
    WriteHeader(file, 4005);
    file.FieldWriteNamedInt("KeyCount", 2);
    file.FieldWriteBegin("Key");
    file.FieldWriteTime(ZevTime(5));
    // A character stands where the value should be. The damaged key still takes up its three
    // parts, so the next one is read from its own start and survives at tick 9.
    file.FieldWriteCharacter('x');
    file.FieldWriteCharacter('L');
    WriteLinearKey(file, ZevTime(9), 2.0);
    file.FieldWriteEnd();
    file.Rewind();
    KFCurve curve;
    curve.Retrieve(&file);
    ASSERT_EQ(curve.KeyGetCount(), 1);
    EXPECT_EQ(curve.KeyGetTime(0).Get(), 9);
    EXPECT_EQ(file.GetStatus().GetCode(), 1);
}

TEST_F(KFCurveFileTest, DamagedArraysDropKeysAndReport)
{
    struct Case {
        const char* what;
        std::initializer_list<int64_t> times;
        std::initializer_list<int32_t> refCounts;
        // Keys expected after reading; each row must also report damage and leave a valid curve.
        int keysLeft;
    };
    // All rows use a single attribute. A count total of 2 for three times keeps two keys, -1 keeps
    // none, and 70000 is held to the three keys present. In the rows about times the total is
    // right, so the time alone costs the key.
    const Case cases[] = {
        {"short ref-count total", {0, 1, 2}, {2}, 2},
        {"negative ref count", {0, 1, 2}, {-1}, 0},
        {"oversized ref count", {0, 1, 2}, {70000}, 3},
        {"repeated time", {0, 5, 5, 9}, {4}, 3},
        {"falling time", {0, 5, 3}, {3}, 2},
        // Times no key can stand at: the infinities and the first tick.
        {"a key at the last tick", {0, 5, INT64_MAX}, {3}, 2},
        {"a key at the first tick", {INT64_MIN, 0, 5}, {3}, 2},
        {"a key at minus infinity", {-INT64_MAX, 0}, {2}, 1},
    };
    for (const Case& c : cases) {
        ZevMemoryFieldFile file;
        WriteLinearArrays(file, c.times, c.refCounts);
        file.Rewind();
        KFCurve curve;
        // Damage does not make the call fail; the keys that can be kept are kept, and the status
        // tells the rest.
        ASSERT_TRUE(curve.Retrieve(&file));
        EXPECT_EQ(curve.KeyGetCount(), c.keysLeft) << c.what;
        EXPECT_EQ(file.GetStatus().GetErrorText(), kCorrupt) << c.what;
        EXPECT_TRUE(curve.IsValid()) << c.what;
    }
}

TEST_F(KFCurveFileTest, ValueArrayOfWrongLengthLeavesValuesUnset)
{
    ZevMemoryFieldFile file;
    // One value for two keys. The array is refused as a whole, so even the first key gets 0 and
    // not the 7 that is there.
    WriteTwoLinearKeys(file, [](ZevMemoryFieldFile& f) { WriteArrayField<float>(f, "KeyValueFloat", {7.0f}); });
    file.Rewind();
    KFCurve curve;
    curve.Retrieve(&file);
    ASSERT_EQ(curve.KeyGetCount(), 2);
    EXPECT_EQ(curve.KeyGetValue(0), 0.0f);
    EXPECT_EQ(file.GetStatus().GetCode(), 1);
}

TEST_F(KFCurveFileTest, DoubleValuesAreReadNarrowed)
{
    ZevMemoryFieldFile file;
    WriteTwoLinearKeys(file,
                       [](ZevMemoryFieldFile& f) { WriteArrayField<double>(f, "KeyValueDouble", {0.1, 1e10}); });
    file.Rewind();
    KFCurve curve;
    curve.Retrieve(&file);
    ASSERT_EQ(curve.KeyGetCount(), 2);
    // 0.1 has no exact form in either type, so the double must come out as the nearest float, the
    // same as the literal 0.1f. Narrowing does not count as damage.
    EXPECT_EQ(curve.KeyGetValue(0), 0.1f);
    EXPECT_EQ(curve.KeyGetValue(1), 1e10f);
    EXPECT_FALSE(file.GetStatus().IsError());
}

TEST_F(KFCurveFileTest, MissingDefaultLeavesTheCurveAlone)
{
    ZevMemoryFieldFile file;
    file.FieldWriteNamedInt("KeyVer", 4009);
    KFCurve curve;
    AddKey(curve, 0, 3.0f);
    // All three ways of reading turn the file down, and the key the curve already holds must
    // outlive each attempt.
    EXPECT_FALSE(curve.Retrieve(&file));
    EXPECT_EQ(KFCurve::RetrieveNew(&file), nullptr);
    EXPECT_EQ(KFCurve::RetrieveInto(&file, &curve), nullptr);
    EXPECT_EQ(curve.KeyGetCount(), 1);

    ZevMemoryFieldFile good;
    curve.Store(&good);
    good.Rewind();
    // The same call with a complete file yields a new curve, which the test must destroy itself.
    KFCurve* fresh = KFCurve::RetrieveNew(&good);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->KeyGetValue(0), 3.0f);
    fresh->Destroy();
}

// Before key version 4000 the last key becomes cubic auto; keys that
// shared its attribute keep theirs.
TEST_F(KFCurveFileTest, OldFilesRebuildTheLastKeyAlone)
{
    ZevMemoryFieldFile file;
    // WriteHeader is not used because it would write a key version; leaving the version out is
    // what marks the file as an old one.
    file.FieldWriteNamedDouble("Default", 0.0);
    file.FieldWriteNamedInt("KeyCount", 3);
    file.FieldWriteBegin("Key");
    for (int i = 0; i < 3; ++i)
        WriteLinearKey(file, Sec(i), i);
    file.FieldWriteEnd();
    file.Rewind();
    KFCurve curve;
    ASSERT_TRUE(curve.Retrieve(&file));
    ASSERT_EQ(curve.KeyGetCount(), 3);
    EXPECT_EQ(curve.KeyGetInterpolation(0), Flag::Linear);
    EXPECT_EQ(curve.KeyGetInterpolation(1), Flag::Linear);
    // All three keys were written with the letter L, so this change comes from the reader and not
    // from the file.
    EXPECT_EQ(curve.KeyGetInterpolation(2), Flag::Cubic);
    EXPECT_EQ(curve.KeyGetTangentMode(2), Flag::TangeantAuto);
    // The conversion is a normal part of reading old files and must not be reported as damage.
    EXPECT_FALSE(file.GetStatus().IsError());
}
