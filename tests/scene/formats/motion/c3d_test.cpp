// The C3D byte layer and the C3D marker document: processor formats,
// header rules, parameter records, labels, units, axes, time codes and the
// DEC writer.
#include "c3d_test_builder.h"
#include "motion_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace {

// Reads a header block from a file with the given processor type and
// shows what the byte layer decoded.
class C3dHeaderProbe : public ZevC3dFile {
public:
    // Lets a test decode a header under a processor type of its own choosing. It returns false
    // when the file can't be opened or the header block is rejected; the decoded fields stay in
    // the base class for the accessors below.
    bool Read(const std::string& path, int processor)
    {
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        if (!stream)
            return false;
        ReadProcessorType(stream);
        // Set after ReadProcessorType, so the caller's type has the last word, and before
        // ReadHeaderBlock, which decodes with it. SeekBlock(0) then goes back to the header at the
        // start of the file.
        mFileProcessorType = processor;
        SeekBlock(0);
        const bool read = ReadHeaderBlock(stream);
        std::fclose(stream);
        // The stream was closed here, so the base class must not be left holding a pointer to it.
        mStream = nullptr;
        return read;
    }
    int ParameterBlock() const { return mParameterBlock; }
    int PointCount() const { return mPointCount; }
    float Scale() const { return mScaleFactor; }
    float Rate() const { return mFrameRate; }
};

// Receives what ReadHeader hands back through its reference arguments. If the file can't be
// opened, read stays false and the numbers keep their zeros.
struct C3dHeaderValues {
    bool read = false;
    int markers = 0;
    int frames = 0;
    double rate = 0.0;
    double scale = 0.0;
    ZevTime start;
};

// Leaves the document open after the header, so ReadC3dNames and ReadOneC3dPoint can carry on with
// the same document.
C3dHeaderValues ReadC3dHeaderValues(ZevC3dDocument& document, const std::string& path)
{
    C3dHeaderValues values;
    if (document.Open(path.c_str(), "rb"))
        values.read = document.ReadHeader(values.markers, values.start, values.frames, values.rate, values.scale);
    return values;
}

// Returns the marker names as standard strings, or an empty vector when GetMarkerNames fails, so a
// comparison with expected names also catches a failed read.
std::vector<std::string> ReadC3dNames(ZevC3dDocument& document, int count, bool actorPrefix)
{
    ZevArray<ZevString*> names;
    // GetMarkerNames gets one empty string per expected marker. They are built in ZevMalloc
    // memory, and ZevArrayDeleteAll releases them once their text has been copied into the result.
    for (int i = 0; i < count; ++i)
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
    std::vector<std::string> result;
    if (document.GetMarkerNames(names, actorPrefix)) {
        for (ZevString* name : names)
            result.push_back(name->Buffer());
    }
    ZevArrayDeleteAll(names);
    return result;
}

// Reads the next frame of a one-marker file. A failed read, or a frame without exactly one point,
// gives -999 in all four components, which can't be confused with the 0 and 1 the tests expect in
// the fourth one for valid and invalid points.
ZevVector4 ReadOneC3dPoint(ZevC3dDocument& document)
{
    ZevArray<ZevVector4> points;
    ZevTime time;
    int number = 0;
    if (!document.ReadFrame(points, 1, time, number, ZevTime(), false) || points.GetCount() != 1)
        return ZevVector4(-999, -999, -999, -999);
    return points[0];
}

// Puts the POINT group under number 1 ahead of the given records, so those built with group 1
// belong to it.
std::string PointGroupWith(const std::string& more)
{
    return C3dGroupRecord("POINT", 1) + more;
}

} // namespace

class C3dTest : public MotionTest {};

// Checks single reals in both directions, then a header word in the other byte order.
TEST_F(C3dTest, RealsAndWordsConvertFromEachProcessorFormat)
{
    // The first word is 0x4080, low byte first. Its bits 7 to 14 hold 129 and its fraction bits
    // are clear, so the value is 0.5 x 2^(129 - 128) = 1.
    const uint8_t dec[4] = {0x80, 0x40, 0x00, 0x00};
    EXPECT_EQ(ZevC3dFile::ConvertReal(dec, ZevC3dFile::eDec), 1.0f);
    uint8_t written[4] = {};
    ZevC3dFile::EncodeDecReal(1.0f, written);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(written), 4), std::string(reinterpret_cast<const char*>(dec), 4));
    // Negative zero must lose its sign: the OR of the four bytes is 0 only when each of them is 0.
    ZevC3dFile::EncodeDecReal(-0.0f, written);
    EXPECT_EQ(written[0] | written[1] | written[2] | written[3], 0);
    for (float value : {-2.5f, 0.144900292f, 1234.5f, -1.0f}) {
        ZevC3dFile::EncodeDecReal(value, written);
        EXPECT_EQ(ZevC3dFile::ConvertReal(written, ZevC3dFile::eDec), value);
    }
    // MIPS reals are big-endian IEEE floats, so 0x3F800000 is stored with its high byte first.
    const uint8_t mips[4] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(ZevC3dFile::ConvertReal(mips, ZevC3dFile::eMips), 1.0f);

    C3dTestFile file;
    std::string bytes = file.Bytes();
    // Bytes 2 and 3 are the point count. High byte first they give 0x0102 = 258; read low byte
    // first they would give 513, so the check tells the two orders apart.
    bytes[2] = 0x01;
    bytes[3] = 0x02;
    C3dHeaderProbe probe;
    ASSERT_TRUE(probe.Read(WriteMotionFile("mips.c3d", bytes), ZevC3dFile::eMips));
    EXPECT_EQ(probe.PointCount(), 258);
}

// A DEC real is 0.1fraction x 2^(exponent - 128), the exponent in bits 7
// to 14 of its first word: an exponent of 0 is zero whatever the other
// bits, and 1 and 2 are a float's subnormals. Written, each value that
// form holds comes back; past its largest value, the largest.
TEST_F(C3dTest, DecRealsOfEveryExponentReadAsTheirValue)
{
    const struct {
        uint8_t bytes[4];
        float value;
    } read[] = {
        {{0x14, 0x00, 0xbe, 0x60}, 0.0f},          // 0.1449 with its exponent byte 0
        {{0x00, 0x80, 0x00, 0x00}, 0.0f},          // exponent 0, the sign set
        {{0x80, 0x00, 0x00, 0x00}, 0x1p-128f},     // exponent 1
        {{0x00, 0x01, 0x00, 0x00}, 0x1p-127f},     // exponent 2
        {{0x40, 0x81, 0x00, 0x00}, -0x1.8p-127f},  // exponent 2, negative, half of the fraction set
        {{0x80, 0x01, 0x00, 0x00}, 0x1p-126f},     // exponent 3, the smallest normal float
        {{0xff, 0x7f, 0xff, 0xff}, 0x1.fffffep126f},  // the largest, (1 - 2^-24) x 2^127
    };
    // The round trip compares values and not bytes, because several patterns mean zero: the first
    // two rows read as 0 but aren't the four zero bytes the encoder writes for it.
    for (const auto& item : read) {
        SCOPED_TRACE(item.value);
        EXPECT_EQ(ZevC3dFile::ConvertReal(item.bytes, ZevC3dFile::eDec), item.value);
        uint8_t written[4] = {};
        ZevC3dFile::EncodeDecReal(item.value, written);
        EXPECT_EQ(ZevC3dFile::ConvertReal(written, ZevC3dFile::eDec), item.value);
    }
    // Here the exact bytes matter. The largest DEC real is just under 2^127, about 1.70e38, so
    // 3e38 is held at that limit and negative infinity at the same limit with the sign bit set.
    // NaN and values too small for the format become four zero bytes.
    const struct {
        float value;
        uint8_t bytes[4];
    } written[] = {
        {0x1p-128f, {0x80, 0x00, 0x00, 0x00}},
        {-0x1.8p-127f, {0x40, 0x81, 0x00, 0x00}},
        {0x1p-130f, {0x00, 0x00, 0x00, 0x00}}, // below the smallest DEC real
        {3e38f, {0xff, 0x7f, 0xff, 0xff}},
        {-std::numeric_limits<float>::infinity(), {0xff, 0xff, 0xff, 0xff}},
        {std::numeric_limits<float>::quiet_NaN(), {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& item : written) {
        SCOPED_TRACE(item.value);
        uint8_t bytes[4] = {};
        ZevC3dFile::EncodeDecReal(item.value, bytes);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4),
                  std::string(reinterpret_cast<const char*>(item.bytes), 4));
    }
}

// Varies the header's key byte, scale and rate, and checks which values are kept, which are
// replaced by a default and which make the header invalid.
TEST_F(C3dTest, HeaderKeyScaleAndRateRules)
{
    struct Case {
        char key;
        float scale, rate;
        bool valid;
        int block;
        float expectedScale, expectedRate;
    };
    // A scale of 0 or 2000 falls back to 0.1449 and a rate of 0 or 5000 to 30, while -0.5 and 60
    // are kept. Key 0x51 is one above 0x50 and adds 256 to the parameter block: 2 + 256 = 258. Key
    // 0x40 rejects the header.
    const Case cases[] = {
        {0x50, 0.0f, 0.0f, true, 2, 0.1449f, 30.0f},   {0x51, -0.5f, 5000.0f, true, 258, -0.5f, 30.0f},
        {0x40, 0.1f, 30.0f, false, 0, 0.0f, 0.0f},     {0x50, 2000.0f, 60.0f, true, 2, 0.1449f, 60.0f},
    };
    for (const Case& item : cases) {
        C3dTestFile file;
        file.scale = item.scale;
        file.rate = item.rate;
        std::string bytes = file.Bytes();
        bytes[1] = item.key;
        C3dHeaderProbe probe;
        EXPECT_EQ(probe.Read(WriteMotionFile("key.c3d", bytes), ZevC3dFile::eIntel), item.valid);
        // A rejected header has no decoded values to compare; the zeros in its row only fill the
        // columns.
        if (!item.valid)
            continue;
        EXPECT_EQ(probe.ParameterBlock(), item.block);
        EXPECT_EQ(probe.Scale(), item.expectedScale);
        EXPECT_EQ(probe.Rate(), item.expectedRate);
    }
}

// Walks a parameter section record by record with the byte layer alone, including one record with
// spare bytes behind its content and one that ends the section early.
TEST_F(C3dTest, ParameterRecordsKeepDimensionsBytesAndSkipToTheNextOffset)
{
    std::string sixWords;
    for (int i = 1; i <= 6; ++i)
        AppendC3dWord(sixWords, i);
    std::string padded = C3dRecord("BYTES", 1, 1, {3}, std::string("\x00\x07\xFF", 3));
    // Lengthen the record by three bytes the next offset points over.
    padded[padded.size() - 1] = 0;
    // The low byte of the next offset follows the length byte, the group byte and the five letters
    // of BYTES. Adding 3 there makes the offset cover the "xyz" appended below.
    const int offsetAt = 2 + 5;
    padded[offsetAt] = static_cast<char>(padded[offsetAt] + 3);
    padded += "xyz";
    // A next offset of 0 marks the last record: its value is read, then the
    // section ends.
    std::string last = C3dRecord("LAST", 1, 2, {}, std::string("\x09\x00", 2));
    // After two leading bytes and the four letters of LAST, bytes 6 and 7 are the two halves of
    // its next offset.
    last[6] = 0;
    last[7] = 0;
    C3dTestFile file;
    file.records = PointGroupWith(C3dRecord("MATRIX", 1, 2, {3, 2}, sixWords) + padded +
                                  C3dRecord("ONE", 1, 2, {1}, std::string("\x05\x00", 2)) + last +
                                  C3dRecord("AFTER", 1, 2, {}, std::string("\x01\x00", 2)));
    std::FILE* stream = std::fopen(WriteMotionFile("params.c3d", file.Bytes()).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    C3dHeaderProbe reader;
    reader.ReadProcessorType(stream);
    // SeekBlock counts from 0, whereas the header's own block number counts from 1: the builder's
    // header names block 2, which is block 1 here.
    ASSERT_TRUE(reader.SeekBlock(1));
    ASSERT_TRUE(reader.BeginParameterSection());
    std::vector<std::string> names;
    // ReadParameter returns null at the end of the section. Group records come back too, which is
    // why POINT is among the names. Each record belongs to the caller until ReleaseParameter.
    while (ZevC3dParameter* record = reader.ReadParameter()) {
        names.push_back(record->name);
        if (names.back() == "MATRIX") {
            // The file lists the fastest varying dimension first, {3, 2}; the value holds them the
            // other way round, 2 then 3. Element 5 is the last of the six words.
            EXPECT_EQ(record->value->GetDimension(0), 2);
            EXPECT_EQ(record->value->GetDimension(1), 3);
            EXPECT_EQ(record->value->ElementAsInt64(5), 6);
        } else if (names.back() == "BYTES") {
            EXPECT_EQ(record->value->ElementAsInt64(1), 7);
            EXPECT_EQ(record->value->GetAsUInt8(), 0);
            // The cast makes the check hold whether the byte 0xFF is widened as 255 or as -1.
            EXPECT_EQ(static_cast<uint8_t>(record->value->ElementAsInt64(2)), 0xFF);
        } else if (names.back() == "LAST") {
            EXPECT_EQ(record->value->GetAsUInt16(), 9);
        } else if (names.back() == "ONE") {
            // A single element with a stated dimension of 1 keeps that dimension and is not turned
            // into a scalar without dimensions.
            EXPECT_EQ(record->value->dimensionCount, 1);
            EXPECT_EQ(record->value->GetAsUInt16(), 5);
        }
        ZevC3dFile::ReleaseParameter(record);
    }
    std::fclose(stream);
    // ONE in the list shows that the reader followed the offset past "xyz". AFTER is absent
    // because the zero offset in LAST ended the section before it.
    EXPECT_EQ(names, (std::vector<std::string>{"POINT", "MATRIX", "BYTES", "ONE", "LAST"}));
    // Both the bytes left before the next record and the record behind the
    // last are noted, the first with its two lengths.
    const ZevC3dRecordDisagreement& disagreement = reader.GetRecordDisagreement();
    EXPECT_EQ(disagreement.count, 2);
    EXPECT_EQ(disagreement.kind, ZevC3dRecordDisagreement::eLengths);
    EXPECT_STREQ(disagreement.name, "BYTES");
    // The content is type, dimension count, one dimension, three data bytes and a zero description
    // length: 1 + 1 + 1 + 3 + 1 = 7. The offset was 7 + 2 + 3 = 12, and without its own two bytes
    // it spans 10.
    EXPECT_EQ(disagreement.contentBytes, 7);
    EXPECT_EQ(disagreement.offsetBytes, 10);
}

// A name's length is a signed byte, negative for a locked record: -128 is
// a locked name of 128 characters. Names of 127 (unlocked and locked) and
// 128 characters read whole, in the records and through the document, and
// the records behind them start where each next offset points.
TEST_F(C3dTest, NamesOfUpTo128CharactersReadWhole)
{
    struct Case {
        int length;
        bool locked;
    };
    const Case cases[] = {{127, false}, {127, true}, {128, true}};
    std::vector<std::string> longNames;
    std::string records;
    for (const Case& c : cases) {
        // Each name holds LABELS, so the document takes its rows as labels.
        std::string name = "LABELS" + std::to_string(c.length) + (c.locked ? "L" : "U");
        name += std::string(static_cast<size_t>(c.length) - name.size(), 'N');
        longNames.push_back(name);
        // Characters 6 to 9 of the name, such as "127U", give each record a row of its own, here
        // "L127U", so a label can be traced back to the record it came from.
        std::string record = C3dTextRecord(name, 1, {"L" + name.substr(6, 4)}, 5);
        // Replaces the plain length the builder wrote. For 128 the byte stays the same, since 128
        // and -128 share the pattern 0x80; for the locked name of 127 it changes from 127 to -127.
        record[0] = static_cast<char>(c.locked ? -c.length : c.length);
        records += record;
    }
    C3dTestFile file;
    file.points = 3;
    file.records = PointGroupWith(records + C3dRecord("AFTER", 1, 2, {}, std::string("\x07\x00", 2)));
    file.data = C3dIntegerPoint(1, 1, 1) + C3dIntegerPoint(1, 1, 1) + C3dIntegerPoint(1, 1, 1);
    const std::string path = WriteMotionFile("long_names.c3d", file.Bytes());

    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    C3dHeaderProbe reader;
    reader.ReadProcessorType(stream);
    ASSERT_TRUE(reader.SeekBlock(1));
    ASSERT_TRUE(reader.BeginParameterSection());
    std::vector<std::string> names;
    std::vector<int> locks;
    // Starts at a value the record can't produce, so the 7 checked below proves that AFTER was
    // reached and read.
    int after = -1;
    while (ZevC3dParameter* record = reader.ReadParameter()) {
        names.push_back(record->name);
        locks.push_back(record->locked);
        if (names.back() == "AFTER")
            after = record->value->GetAsUInt16();
        ZevC3dFile::ReleaseParameter(record);
    }
    std::fclose(stream);
    EXPECT_EQ(names, (std::vector<std::string>{"POINT", longNames[0], longNames[1], longNames[2], "AFTER"}));
    EXPECT_EQ(locks, (std::vector<int>{0, 0, 1, 1, 0}));
    EXPECT_EQ(after, 7);

    // The same file goes through the document, where the single rows of the three LABELS records
    // must become the names of the three markers in record order.
    ZevC3dDocument document;
    ASSERT_TRUE(ReadC3dHeaderValues(document, path).read);
    EXPECT_EQ(ReadC3dNames(document, 3, false), (std::vector<std::string>{"L127U", "L127L", "L128L"}));
}

// Checks how screen axes and units turn one file point into scene centimetres. With +X and +Z the
// result is (-x, z, y); -X flips the sign of x, and +Y keeps y and z in place.
TEST_F(C3dTest, PointsAreReadInCentimetresThroughTheAxisMap)
{
    struct Case {
        std::string xScreen, yScreen, units;
        double x, y, z;
    };
    // File point (10, 20, 30) in file units: words of 100, 200, 300 at scale 0.1.
    const Case cases[] = {
        {"+X", "+Z", "mm", -1, 3, 2},   {"-X", "+Z", "mm", 1, 3, 2},      {"+X", "+Y", "mm", -1, 2, 3},
        {"+X", "+Z", "cm", -10, 30, 20}, {"+X", "+Z", "m", -1000, 3000, 2000}, {"+X", "+Z", "millimeters", -1, 3, 2},
        {"+Q", "+Z", "in", -25.4, 76.2, 50.8}, {"+X", "+Z", "ft", -304.8, 914.4, 609.6},
    };
    // Worked through for inches: 10, 20 and 30 times 2.54 are 25.4, 50.8 and 76.2, placed as
    // (-25.4, 76.2, 50.8). That row also shows that the unknown axis "+Q" is treated like "+X".
    for (const Case& item : cases) {
        C3dTestFile file;
        file.records = PointGroupWith(C3dTextRecord("X_SCREEN", 1, {item.xScreen}, 2) +
                                      C3dTextRecord("Y_SCREEN", 1, {item.yScreen}, 2) +
                                      C3dTextRecord("UNITS", 1, {item.units}, static_cast<int>(item.units.size())));
        file.data = C3dIntegerPoint(100, 200, 300);
        ZevC3dDocument document;
        ASSERT_TRUE(ReadC3dHeaderValues(document, WriteMotionFile("axes.c3d", file.Bytes())).read);
        // The names themselves are not needed here. The call keeps the order these tests use on a
        // document: header, names, then frames.
        ReadC3dNames(document, 1, false);
        const ZevVector4 point = ReadOneC3dPoint(document);
        EXPECT_NEAR(point[0], item.x, 1e-4) << item.xScreen << item.yScreen << item.units;
        EXPECT_NEAR(point[1], item.y, 1e-4) << item.xScreen << item.yScreen << item.units;
        EXPECT_NEAR(point[2], item.z, 1e-4) << item.xScreen << item.yScreen << item.units;
        EXPECT_EQ(point[3], 0.0);
    }
}

TEST_F(C3dTest, OnlyThePointGroupsUnitsScaleThePoints)
{
    // Points in metres beside analog channels in volts or millivolts and
    // force plates in newtons: wherever those groups stand, only POINT's
    // units count. File point (10, 20, 30) m is (-1000, 3000, 2000) cm.
    const std::string analogGroup = C3dGroupRecord("ANALOG", 2) + C3dTextRecord("UNITS", 2, {"mV", "V"}, 2);
    const std::string forceGroup = C3dGroupRecord("FORCE_PLATFORM", 3) + C3dTextRecord("UNITS", 3, {"N"}, 1);
    const std::string pointUnits = C3dTextRecord("UNITS", 1, {"m"}, 1);
    // The last order puts ANALOG's units behind POINT's, within the same run of records, so a
    // reader that went by position and not by the record's group number would take mV for the
    // points.
    const std::string orders[] = {
        PointGroupWith(pointUnits) + analogGroup + forceGroup,
        analogGroup + forceGroup + PointGroupWith(pointUnits),
        C3dGroupRecord("ANALOG", 2) + PointGroupWith(pointUnits) + C3dTextRecord("UNITS", 2, {"mV"}, 2),
    };
    for (const std::string& records : orders) {
        C3dTestFile file;
        file.records = records;
        file.data = C3dIntegerPoint(100, 200, 300);
        ZevC3dDocument document;
        ASSERT_TRUE(ReadC3dHeaderValues(document, WriteMotionFile("units.c3d", file.Bytes())).read);
        ReadC3dNames(document, 1, false);
        // The factor takes file units to centimetres, so metres give 100; the header's point scale
        // of 0.1 is applied apart from it.
        EXPECT_NEAR(document.GetUnitFactor(), 100.0, 1e-9);
        const ZevVector4 point = ReadOneC3dPoint(document);
        EXPECT_NEAR(point[0], -1000.0, 1e-3);
        EXPECT_NEAR(point[1], 3000.0, 1e-3);
        EXPECT_NEAR(point[2], 2000.0, 1e-3);
    }
}

// Two frames of one real-valued point, each followed by analog data that must be stepped over,
// with the second point marked invalid.
TEST_F(C3dTest, RealDataAndInvalidPoints)
{
    C3dTestFile file;
    // A negative scale marks the data as reals, so each point takes 16 bytes, not the 8 of the
    // integer form.
    file.scale = -1.0f;
    file.analog = 2;
    file.last = 2;
    std::string data;
    for (float value : {10.0f, 20.0f, 30.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        AppendC3dFloat(data, value);
    // The first frame is 16 bytes of point and 8 bytes for two analog reals, so the second point
    // starts at byte 24.
    file.data = data.substr(0, 16) + std::string(8, '\x01') + data.substr(16);
    AppendC3dFloat(file.data, -1.0f);
    file.data.resize(file.data.size() - 4);
    // The fourth real of the second point sits at 24 + 12 = 36. These bytes are -1.0 in Intel
    // order, and a negative fourth value marks the point invalid.
    file.data.replace(24 + 12, 4, std::string("\x00\x00\x80\xBF", 4));
    file.data += std::string(8, '\x01');
    ZevC3dDocument document;
    const C3dHeaderValues header = ReadC3dHeaderValues(document, WriteMotionFile("real.c3d", file.Bytes()));
    ASSERT_TRUE(header.read);
    EXPECT_EQ(header.frames, 2);
    // Without a LABELS record, markers are named by their index in four digits, counted from 0.
    EXPECT_EQ(ReadC3dNames(document, 1, false), (std::vector<std::string>{"0000"}));
    const ZevVector4 first = ReadOneC3dPoint(document);
    // The builder wrote no UNITS record, and 10 and 30 come out as 1 and 3: the points are taken
    // as millimetres.
    EXPECT_NEAR(first[0], -1.0, 1e-6);
    EXPECT_NEAR(first[1], 3.0, 1e-6);
    EXPECT_EQ(first[3], 0.0);
    const ZevVector4 second = ReadOneC3dPoint(document);
    EXPECT_EQ(second[3], 1.0);
    // Both frames have been consumed, so a third read must fail, which the helper reports as -999.
    EXPECT_EQ(ReadOneC3dPoint(document)[3], -999);
}

// Covers the prefix before the first colon, further colons, a LABELS record of another group and a
// marker without a label.
TEST_F(C3dTest, LabelsPrefixesAndNumbering)
{
    C3dTestFile file;
    file.points = 3;
    file.records = PointGroupWith(C3dTextRecord("USES_PREFIXES", 1, {"x"}, 1) +
                                  C3dTextRecord("LABELS", 1, {"Subject:LFHD", "A:B:C"}, 12) +
                                  C3dTextRecord("LABELS", 2, {"OTHER"}, 5));
    file.data = C3dIntegerPoint(1, 1, 1) + C3dIntegerPoint(1, 1, 1) + C3dIntegerPoint(1, 1, 1);
    const std::string path = WriteMotionFile("labels.c3d", file.Bytes());
    ZevC3dDocument document;
    ASSERT_TRUE(ReadC3dHeaderValues(document, path).read);
    // Without the prefix, the text up to the first colon goes and later colons become underscores:
    // "A:B:C" gives "B_C". The padding spaces are trimmed, and OTHER is not used because its
    // record belongs to group 2.
    EXPECT_EQ(ReadC3dNames(document, 3, false), (std::vector<std::string>{"LFHD", "B_C", "0002"}));
    // The file is opened again so that the second pass over the names starts from a fresh header.
    ASSERT_TRUE(ReadC3dHeaderValues(document, path).read);
    EXPECT_EQ(ReadC3dNames(document, 3, true), (std::vector<std::string>{"Subject_LFHD", "A_B_C", "0002"}));
}

// A dimension is stored in one byte, so a label record holds at most 255 rows. 300 markers
// therefore need 255 rows in LABELS and 45 in LABELS2.
TEST_F(C3dTest, ThreeHundredMarkersWriteAndReadTwoLabelRecords)
{
    for (int i = 0; i < 300; ++i) {
        ZevNode* node = SceneNode(("M" + std::to_string(i)).c_str());
        node->SetFlag0x8(true);
        // X equals the marker's index, so a point read back also shows which marker it belongs to.
        node->LclTranslation.Set(ZevDouble3(i, 2.0, -3.5));
    }
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 2);
    settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", false);
    ZevTime start;
    start.SetSeconds(1.0);
    settings->SetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", start);
    const std::string path = (scratch / "many.c3d").string();
    ASSERT_TRUE(ExportMotion<ZevC3dDocument>(path));

    const std::string bytes = test_support::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 512u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 2);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x50);
    // The first frame number carries the start time: 1 second at 30 frames per second is frame 30.
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8), 30);
    // The fourth byte of the parameter section names the processor type. 85 stands for DEC; the
    // builder's Intel files hold 84.
    EXPECT_EQ(static_cast<uint8_t>(bytes[515]), 85);
    EXPECT_NE(bytes.find("LABELS2"), std::string::npos);
    EXPECT_NE(bytes.find("DESCRIPTIONS2"), std::string::npos);
    EXPECT_EQ(bytes.find("LABELS3"), std::string::npos);

    ZevC3dDocument document;
    const C3dHeaderValues header = ReadC3dHeaderValues(document, path);
    ASSERT_TRUE(header.read);
    EXPECT_EQ(header.markers, 300);
    EXPECT_EQ(header.frames, 2);
    EXPECT_NEAR(header.start.GetSeconds(), 1.0, 1e-6);
    const std::vector<std::string> names = ReadC3dNames(document, 300, false);
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names[0], "M0");
    // M254 is the last row of the first label record, and M299 can only come from the second.
    EXPECT_EQ(names[254], "M254");
    EXPECT_EQ(names[299], "M299");
    EXPECT_EQ(document.GetUnitFactor(), 0.1);
    ZevArray<ZevVector4> points;
    ZevTime time;
    int number = 0;
    ASSERT_TRUE(document.ReadFrame(points, 300, time, number, ZevTime(), false));
    // Integer storage keeps millimetres / 0.1449: within one step.
    EXPECT_NEAR(points[7][0], 7.0, 0.015);
    // One step is 0.1449 mm, or 0.01449 cm, which gives the tolerance of 0.015. The signs match
    // the exported translation, so the axis changes of writer and reader cancel out.
    EXPECT_NEAR(points[7][1], 2.0, 0.015);
    EXPECT_NEAR(points[7][2], -3.5, 0.015);

    // Only a LABELS record of 255 rows: the rest are numbered.
    C3dTestFile file;
    file.points = 300;
    std::vector<std::string> rows;
    for (int i = 0; i < 255; ++i)
        rows.push_back("L" + std::to_string(i));
    file.records = PointGroupWith(C3dTextRecord("LABELS", 1, rows, 5));
    for (int i = 0; i < 300; ++i)
        file.data += C3dIntegerPoint(0, 0, 0);
    ZevC3dDocument numbered;
    ASSERT_TRUE(ReadC3dHeaderValues(numbered, WriteMotionFile("numbered.c3d", file.Bytes())).read);
    const std::vector<std::string> mixed = ReadC3dNames(numbered, 300, false);
    ASSERT_EQ(mixed.size(), 300u);
    EXPECT_EQ(mixed[254], "L254");
    // The number is the marker's own index, not a count of unlabelled markers, so numbering begins
    // at 0255.
    EXPECT_EQ(mixed[255], "0255");
    EXPECT_EQ(mixed[299], "0299");
}

// Exports reals and imports them through the shared motion reader. The tolerance of 1e-5 is far
// below the integer form's step, so a fallback to integer storage would show up.
TEST_F(C3dTest, RealFormatExportImportsBackThroughTheGenericReader)
{
    ZevNode* node = SceneNode("Actor:HEAD");
    node->SetFlag0x8(true);
    node->LclTranslation.Set(ZevDouble3(1.25, 2.5, -3.75));
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
    settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", false);
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionC3DRealFormat", true);
    const std::string path = (scratch / "real_round.c3d").string();
    ASSERT_TRUE(ExportMotion<ZevC3dDocument>(path));
    ASSERT_TRUE(ImportMotion<ZevC3dDocument>(path, "C3D"));
    // The exported name "Actor:HEAD" comes back as "HEAD", without its prefix, under the imported
    // optical node.
    ZevNode* marker = ImportedMarker("C3D:optical", "HEAD");
    ASSERT_NE(marker, nullptr);
    EXPECT_NEAR(TranslationCurve(marker, "X")->KeyGetValue(2), 1.25f, 1e-5);
    EXPECT_NEAR(TranslationCurve(marker, "Y")->KeyGetValue(2), 2.5f, 1e-5);
    EXPECT_NEAR(TranslationCurve(marker, "Z")->KeyGetValue(2), -3.75f, 1e-5);
}

// Checks that a TIMECODES record is added to the time of the first frame when the import options
// are read.
TEST_F(C3dTest, TimecodesAddToTheImportStart)
{
    struct Case {
        std::string data;
        int type;
        std::vector<int> dimensions;
        double addedSeconds;
    };
    std::string hour;
    for (int value : {1, 0, 0, 0})
        AppendC3dWord(hour, value);
    // A code of only two words is accepted as hours and minutes: {0, 2} is 2 minutes, or 120
    // seconds.
    std::string shortCode;
    for (int value : {0, 2})
        AppendC3dWord(shortCode, value);
    const Case cases[] = {
        {hour, 2, {4}, 3600.0},
        {shortCode, 2, {2}, 120.0},
    };
    for (const Case& item : cases) {
        C3dTestFile file;
        // Frame 30 at the builder's 30 frames per second supplies the 1.0 second to which the code
        // is added.
        file.first = 30;
        file.last = 30;
        file.records = PointGroupWith(C3dRecord("TIMECODES", 1, item.type, item.dimensions, item.data));
        file.data = C3dIntegerPoint(0, 0, 0);
        // The settings outlive each pass of the loop, so the start stored by the previous case is
        // cleared first.
        settings->SetTimeProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", ZevTime());
        MotionTestReader<ZevC3dDocument> reader(*manager, status, "C3D");
        reader.SetIOSettings(settings);
        ASSERT_TRUE(reader.FileOpen(WriteMotionFile("code.c3d", file.Bytes()).c_str()));
        ASSERT_TRUE(reader.GetReadOptions(true));
        const ZevTime start = settings->GetTimeProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", ZevTime());
        EXPECT_NEAR(start.GetSeconds(), 1.0 + item.addedSeconds, 1e-6);
        ASSERT_TRUE(reader.Read(scene));
    }
}

// Each damaged copy differs from a valid file in one respect and must be refused while the header
// is read.
TEST_F(C3dTest, CountsAndBlocksBeyondTheFileFail)
{
    C3dTestFile good;
    good.data = C3dIntegerPoint(0, 0, 0);
    std::string moreFrames = good.Bytes();
    moreFrames[8] = 50;
    std::string farParameters = good.Bytes();
    // The good file has two blocks and 8 bytes of data, 1032 bytes in all, so block 90 lies far
    // beyond its end, for the parameters here and for the data start at byte 16 below.
    farParameters[0] = 90;
    std::string farData = good.Bytes();
    farData[16] = 90;
    std::string noPoints = good.Bytes();
    noPoints[2] = 0;
    std::string tooManyPoints = good.Bytes();
    // 0xFFFF announces 65535 points, which at 8 bytes each would need 524280 bytes for a single
    // frame.
    tooManyPoints[2] = '\xFF';
    tooManyPoints[3] = '\xFF';
    std::string backwards = good.Bytes();
    // The first frame becomes 5 while the last stays 1.
    backwards[6] = 5;
    const std::string cases[] = {farParameters, farData, noPoints, tooManyPoints, backwards,
                                 good.Bytes().substr(0, 700)};
    for (const std::string& bytes : cases) {
        ZevC3dDocument document;
        EXPECT_FALSE(ReadC3dHeaderValues(document, WriteMotionFile("bad.c3d", bytes)).read);
    }
    ZevC3dDocument document;
    // The unedited file must open, which shows that the refusals above come from the edits and not
    // from the builder.
    EXPECT_TRUE(ReadC3dHeaderValues(document, WriteMotionFile("good.c3d", good.Bytes())).read);
}

TEST_F(C3dTest, DataEndingBeforeTheAnnouncedFramesKeepsTheFramesHeld)
{
    // The header announces 50 frames, the data section holds one.
    C3dTestFile file;
    file.data = C3dIntegerPoint(100, 200, 300);
    std::string bytes = file.Bytes();
    bytes[8] = 50;
    const std::string path = WriteMotionFile("short.c3d", bytes);
    ZevC3dDocument document;
    const C3dHeaderValues header = ReadC3dHeaderValues(document, path);
    ASSERT_TRUE(header.read);
    // The header read reports the announced count as it stands: frames 1 to 50.
    EXPECT_EQ(header.frames, 50);

    MotionTestReader<ZevC3dDocument> reader(*manager, status, "C3D");
    reader.SetIOSettings(settings);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.GetReadOptions(true));
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorText();
    EXPECT_EQ(status.GetCode(), ZevStatus::kSuccess);
    EXPECT_STREQ(reader.GetFrameReport().Buffer(), "50 frames announced, 1 read");
    // After the read, the setting holds the number of frames found, not the number announced, and
    // the status remains a success.
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 1);
    ZevNode* marker = ImportedMarker("C3D:optical", "0000");
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(TranslationCurve(marker, "X")->KeyGetCount(), 1);
    // Scene Y comes from the file's z: 300 x 0.1 = 30 mm, which is 3 cm.
    EXPECT_NEAR(TranslationCurve(marker, "Y")->KeyGetValue(0), 3.0f, 1e-5);
}
