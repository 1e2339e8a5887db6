// The C3D walk of parameter records against a whole file changed in one
// place: a dimension, a dimension count, a name length, a next offset, the
// header's parameter block or data start, a field of a frame's size. Each
// is read and says where the file disagrees with itself (the data the same
// as the whole file's where the change leaves them readable), or is
// refused. Every whole C3D file of the repository reads with nothing said.
#include "c3d_test_builder.h"
#include "motion_scene_files.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/formats/motion/zev_c3d_document.h"
#include "scene/model/zev_node.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct C3dRead {
    bool read = false;
    std::string said;
    std::vector<std::string> names;
    std::vector<std::vector<std::pair<long long, float>>> keys;
    // The key values of each node's translation curves, X, Y and Z.
    std::vector<std::vector<float>> positions;
};

C3dRead ReadC3dBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    MotionScene motion;
    C3dRead result;
    result.read = motion.Load(path.string());
    result.said = motion.message;
    for (int i = 0; i < motion.scene->GetSrcObjectCount<ZevNode>(); ++i)
        result.names.emplace_back(motion.scene->GetSrcObject<ZevNode>(i)->GetName());
    for (int i = 0; i < motion.scene->GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        const ZevAnimCurve* curve = motion.scene->GetSrcObject<ZevAnimCurve>(i);
        std::vector<std::pair<long long, float>> curveKeys;
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            curveKeys.emplace_back(curve->KeyGetTime(k).Get(), curve->KeyGetValue(k));
        result.keys.push_back(std::move(curveKeys));
    }
    ZevAnimLayer* layer = motion.Layer();
    for (int i = 0; layer && i < motion.scene->GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = motion.scene->GetSrcObject<ZevNode>(i);
        for (const char* axis : {"X", "Y", "Z"}) {
            const ZevAnimCurve* curve = node->LclTranslation.GetCurve(layer, nullptr, axis, false);
            if (!curve)
                continue;
            result.positions.emplace_back();
            for (int k = 0; k < curve->KeyGetCount(); ++k)
                result.positions.back().push_back(curve->KeyGetValue(k));
        }
    }
    return result;
}

// The first occurrence of from, replaced by to.
std::function<void(std::string&)> Replace(std::string from, std::string to)
{
    return [from = std::move(from), to = std::move(to)](std::string& bytes) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
    };
}

// The 16-bit little-endian word at the offset set.
std::function<void(std::string&)> SetWord(size_t offset, int value)
{
    return [offset, value](std::string& bytes) {
        bytes[offset] = static_cast<char>(value & 0xFF);
        bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
}

std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

} // namespace

// walking5.c3d: 40 markers, parameters in blocks 2 to 13, data from block 14;
// the POINT group is group 3.
TEST(C3dParameterDisagreement, EachChangeIsReadAndSaidOrRefused)
{
    const test_support::ScratchFolder scratch;
    const std::string whole = test_support::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/data/walking5.c3d");
    const C3dRead wholeRead = ReadC3dBytes(scratch / "whole.c3d", whole);
    ASSERT_TRUE(wholeRead.read) << wholeRead.said;
    ASSERT_EQ(wholeRead.said, "");
    ASSERT_FALSE(wholeRead.keys.empty());

    const std::string labels = Bytes("\x06\x03LABELS\xb7\x04\xff\x02\x1e\x28", 14);
    const std::string used = Bytes("\x04\x03USED\x07\x00", 8);
    const std::string xScreen = Bytes("\x08\x03X_SCREEN\x08\x00", 12);
    const std::string pointGroup = Bytes("\x05\xfdPOINT\x03\x00", 9);
    const std::string movieId = Bytes("\x08\x03MOVIE_ID", 10);
    const std::string dataStartValue = Bytes("\x0a\x03" "DATA_START\x07\x00\x02\x00\x0e\x00", 18);

    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        bool read;
        // The markers' names and keys are the whole file's (else a record
        // the change damaged lost some of them).
        bool sameData;
        std::string said;
    };
    const Case cases[] = {
        {"a dimension of LABELS one more", Replace(labels, labels.substr(0, 13) + "\x29"), true, true,
         "the parameter record POINT:LABELS is at least 1234 bytes long by its contents, 1205 by its next offset"},
        {"the dimension count of LABELS one less", Replace(labels, labels.substr(0, 11) + "\x01\x1e\x28"), true, false,
         "the parameter record POINT:LABELS is 66 bytes long by its contents, 1205 by its next offset; POINT:LABELS "
         "names 1 of the 40 markers; the others are numbered 0001 to 0039"},
        {"the name length of USED one more", Replace(used, "\x05" + used.substr(1)), true, false,
         "the parameter record POINT:USED? is 42 bytes long by its contents, 510 by its next offset (3 records "
         "disagree); no POINT:LABELS read; the 40 markers are numbered 0000 to 0039"},
        {"the name length of MOVIE_ID 0", Replace(movieId, std::string(1, '\0') + movieId.substr(1)), true, false,
         "the parameter record at byte 937 has a name length of 0 and group number 3: the parameters end there; no "
         "POINT:LABELS read; the 40 markers are numbered 0000 to 0039"},
        {"the next offset of X_SCREEN one more", Replace(xScreen, xScreen.substr(0, 10) + Bytes("\x09\x00", 2)), true, false,
         "the parameter record POINT:X_SCREEN is 6 bytes long by its contents, 7 by its next offset (6 records "
         "disagree); no POINT:LABELS read; the 40 markers are numbered 0000 to 0039"},
        {"the next offset of X_SCREEN one less", Replace(xScreen, xScreen.substr(0, 10) + Bytes("\x07\x00", 2)), true, false,
         "the parameter record POINT:X_SCREEN is at least 6 bytes long by its contents, 5 by its next offset (2 "
         "records disagree); no POINT:LABELS read; the 40 markers are numbered 0000 to 0039"},
        {"the next offset of the POINT group 0", Replace(pointGroup, pointGroup.substr(0, 7) + Bytes("\x00\x00", 2)),
         true, false,
         "the group record POINT has a next offset below 2, marking it last, but a record follows it; the "
         "parameters end there; no POINT:LABELS read; the 40 markers are numbered 0000 to 0039"},
        {"the header's parameter block 3", SetWord(0, 0x5003), true, true,
         "the header's parameter block 3 holds no parameter section; the parameters read from block 2"},
        {"the header's parameter block 1", SetWord(0, 0x5001), true, true,
         "the header's parameter block 1 holds no parameter section; the parameters read from block 2"},
        {"the header's data start block one less", SetWord(16, 13), true, true,
         "the header's data start block 13 disagrees with POINT:DATA_START 14; the points read from block 14"},
        {"the header's data start block past the file", SetWord(16, 0xFFFF), true, true,
         "the header's data start block 65535 disagrees with POINT:DATA_START 14; the points read from block 14"},
        {"POINT:DATA_START one more", Replace(dataStartValue, dataStartValue.substr(0, 16) + Bytes("\x0f\x00", 2)),
         true, true, "the header's data start block 14 disagrees with POINT:DATA_START 15; the points read from block 14"},
        // The section's first two bytes are reserved: left 0, as some
        // writers leave them, the section is the same.
        {"the parameter section's reserved bytes 0", Replace(Bytes("\x01\x50\x0c\x54", 4), Bytes("\x00\x00\x0c\x54", 4)),
         true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = whole;
        c.change(changed);
        ASSERT_NE(changed, whole);
        const C3dRead damaged = ReadC3dBytes(scratch / "damaged.c3d", changed);
        EXPECT_EQ(damaged.read, c.read);
        EXPECT_EQ(damaged.said, c.said);
        if (c.sameData) {
            EXPECT_EQ(damaged.names, wholeRead.names);
            EXPECT_EQ(damaged.keys, wholeRead.keys);
        }
    }
}

namespace {

std::filesystem::path C3dRepositoryRoot()
{
    return std::filesystem::path(TEST_SOURCE_DIR).parent_path().parent_path().parent_path().parent_path();
}

// Every curve's key values without their times.
std::vector<std::vector<float>> C3dKeyValues(const C3dRead& read)
{
    std::vector<std::vector<float>> values;
    for (const auto& curve : read.keys) {
        values.emplace_back();
        for (const auto& key : curve)
            values.back().push_back(key.second);
    }
    return values;
}

// A whole file changed in one place, what the read of it says and how its
// data compare with the whole file's: eSame, the names and keys;
// eSameValues, the names and the key values at other times; eSameKeys, the
// keys under other names; eRescaled, the names and the keys at their
// times with every value the whole file's times the factor; eRefused, the
// file is refused and said is what the document says (the import says
// only that it is corrupted).
enum C3dChangedData { eSame, eSameValues, eSameKeys, eRescaled, eRefused };
struct C3dChange {
    const char* what;
    const std::string& whole;
    std::function<void(std::string&)> change;
    std::string said;
    C3dChangedData data;
    double factor = 1.0;
};

// What the document says of a file it refuses (the import says only that
// it is corrupted).
std::string C3dRefusalReport(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ZevC3dDocument document;
    int markers = 0;
    int frames = 0;
    ZevTime start;
    double rate = 0.0;
    double scale = 0.0;
    if (!document.Open(path.string().c_str(), "rb") || document.ReadHeader(markers, start, frames, rate, scale))
        return "(read)";
    return document.GetHeaderReport().Buffer();
}

void ExpectC3dChangesRead(const std::vector<C3dChange>& cases)
{
    const test_support::ScratchFolder scratch;
    for (const C3dChange& c : cases) {
        SCOPED_TRACE(c.what);
        const C3dRead wholeRead = ReadC3dBytes(scratch / "whole.c3d", c.whole);
        ASSERT_TRUE(wholeRead.read) << wholeRead.said;
        ASSERT_FALSE(wholeRead.keys.empty());
        std::string changed = c.whole;
        c.change(changed);
        ASSERT_NE(changed, c.whole);
        const C3dRead damaged = ReadC3dBytes(scratch / "damaged.c3d", changed);
        if (c.data == eRefused) {
            EXPECT_FALSE(damaged.read) << damaged.said;
            EXPECT_EQ(C3dRefusalReport(scratch / "refused.c3d", changed), c.said);
            continue;
        }
        ASSERT_TRUE(damaged.read) << damaged.said;
        EXPECT_EQ(damaged.said, c.said);
        if (c.data != eSameKeys) {
            EXPECT_EQ(damaged.names, wholeRead.names);
        }
        if (c.data == eRescaled) {
            // The keys at the whole file's times, the positions scaled.
            ASSERT_EQ(damaged.keys.size(), wholeRead.keys.size());
            for (size_t curve = 0; curve < damaged.keys.size(); ++curve) {
                ASSERT_EQ(damaged.keys[curve].size(), wholeRead.keys[curve].size());
                for (size_t k = 0; k < damaged.keys[curve].size(); ++k)
                    EXPECT_EQ(damaged.keys[curve][k].first, wholeRead.keys[curve][k].first);
            }
            ASSERT_FALSE(wholeRead.positions.empty());
            ASSERT_EQ(damaged.positions.size(), wholeRead.positions.size());
            for (size_t curve = 0; curve < damaged.positions.size(); ++curve) {
                ASSERT_EQ(damaged.positions[curve].size(), wholeRead.positions[curve].size());
                for (size_t k = 0; k < damaged.positions[curve].size(); ++k) {
                    const double expected = wholeRead.positions[curve][k] * c.factor;
                    EXPECT_NEAR(damaged.positions[curve][k], expected, 1e-5 * std::max(1.0, std::fabs(expected)));
                }
            }
            continue;
        }
        // Compared whole: the walk's 120 curves of 1103 keys print past reading.
        if (c.data == eSameValues) {
            EXPECT_TRUE(C3dKeyValues(damaged) == C3dKeyValues(wholeRead));
        } else {
            EXPECT_TRUE(damaged.keys == wholeRead.keys);
        }
    }
}

} // namespace

// Whole C3D files with one of their counts changed where no other count
// contradicts it at once: the header's point count in files without
// "USED", its first or last frame, "USED" itself, the POINT group's and
// "USED"'s name lengths. The markers, frames and labels the file holds are
// read, and the status names each count against what was read.
TEST(C3dParameterDisagreement, CountsOtherThanTheDataAreSaidWithWhatWasRead)
{
    const test_support::ScratchFolder scratch;
    const std::filesystem::path root = C3dRepositoryRoot();
    const std::string walking = test_support::ReadFileBytes(root / "tests/data/models/c3d/walking5.c3d");
    const std::string integer = test_support::ReadFileBytes(root / "fuzz/corpus/motion_c3d/integer.c3d");
    const std::string realAnalog = test_support::ReadFileBytes(root / "fuzz/corpus/motion_c3d/real_analog.c3d");
    const std::string usedDisagrees = test_support::ReadFileBytes(root / "fuzz/corpus/motion_c3d/used_disagrees.c3d");
    const std::string oldWriter =
        test_support::ReadFileBytes(root / "tests/scene/formats/motion/data/old_writer_example.c3d");
    // integer.c3d holds 2 frames of 2 integer points (32 bytes) from block 3:
    // padded with zeros to its block's end as writers pad, it is the same file.
    const std::string integerPadded = integer + std::string(1536 - integer.size(), '\0');
    const std::string pointGroup = Bytes("\x05\xfdPOINT\x03\x00", 9);
    const std::string walkingFrames = Bytes("\x06\x03" "FRAMES\x07\x00\x02\x00\x4f\x04", 14);

    const std::string labelsLost = "; no POINT:LABELS read; the 40 markers are numbered 0000 to 0039";
    ExpectC3dChangesRead({
        {"walking5: the header's last frame one less", walking, SetWord(8, 1102),
         "the header's frames 1 to 1102 (1102) disagree with POINT:FRAMES 1103 and the data section; 1103 frames read",
         eSame},
        {"walking5: the header's last frame one more", walking, SetWord(8, 1104),
         "the header's frames 1 to 1104 (1104) disagree with POINT:FRAMES 1103 and the data section; 1103 frames read",
         eSame},
        {"walking5: the header's first frame one more", walking, SetWord(6, 2),
         "the header's frames 2 to 1103 (1102) disagree with POINT:FRAMES 1103 and the data section; 1103 frames read",
         eSameValues},
        {"walking5: POINT:FRAMES one less", walking,
         Replace(walkingFrames, walkingFrames.substr(0, 12) + Bytes("\x4e\x04", 2)),
         "the header's frames 1 to 1103 (1103) disagree with POINT:FRAMES 1102; 1103 frames read, as the data section "
         "holds",
         eSame},
        {"walking5: the POINT group's name length one less", walking, Replace(pointGroup, "\x04" + pointGroup.substr(1)),
         "the group record POIN is 1 bytes long by its contents, 850 by its next offset (2 records disagree); no POINT "
         "group read, so the header's counts, 40 points in frames 1 to 1103, are all there is" +
             labelsLost,
         eSameKeys},
        {"walking5: USED's name length one less", walking,
         Replace(Bytes("\x04\x03USED", 6), Bytes("\x03\x03USED", 6)),
         "the parameter record POINT:USE is 4 bytes long by its contents, 1858 by its next offset (2 records disagree)" +
             labelsLost,
         eSameKeys},
        {"integer: the header's point count one less", integer, SetWord(2, 1),
         "the header's point count 1 disagrees with POINT:LABELS, which names 2; 2 markers read", eSame},
        // Without POINT:FRAMES or POINT:SCALE, one frame of two real points
        // fills the data as well as two of integers: refused.
        {"integer: the header's last frame one less", integer, SetWord(8, 1),
         "the header's frames 1 to 1 (1) do not fill the data section at its frame size: it holds 2 such frames, or "
         "the frames announced with the points read as reals, and no parameter tells which",
         eRefused},
        {"integer: the header's first frame one more", integer, SetWord(6, 2),
         "the header's frames 2 to 2 (1) do not fill the data section at its frame size: it holds 2 such frames, or "
         "the frames announced with the points read as reals, and no parameter tells which",
         eRefused},
        {"integer padded: the header's last frame one less", integerPadded, SetWord(8, 1),
         "the header's frames 1 to 1 (1) do not fill the data section at its frame size: it holds 2 such frames, or "
         "the frames announced with the points read as reals, and no parameter tells which",
         eRefused},
        {"integer: the header's last frame one more", integer, SetWord(8, 3), "3 frames announced, 2 read", eSame},
        {"integer: the header's data start block one less", integer, SetWord(16, 2),
         "the header's data start block 2 lies inside the parameter section; the points read from block 3, behind it",
         eSame},
        {"real_analog: the header's point count one less", realAnalog, SetWord(2, 1),
         "the header's point count 1 disagrees with POINT:LABELS, which names 2; 2 markers read", eSame},
        {"used_disagrees: USED as the header's point count", usedDisagrees,
         Replace(Bytes("USED\x07\x00\x02\x00\x03", 9), Bytes("USED\x07\x00\x02\x00\x02", 9)),
         "the header's point count and POINT:USED, 2, disagree with POINT:LABELS, which names 3; 3 markers read", eSame},
        {"old writer: the header's last frame 0", oldWriter, SetWord(8, 0),
         "the header's frames 0 to 0 (1) disagree with POINT:FRAMES 5 and the data section; 5 frames read", eSame},
    });
    // The padded file is the whole file: read alike, nothing said.
    const C3dRead padded = ReadC3dBytes(scratch / "padded.c3d", integerPadded);
    const C3dRead unpadded = ReadC3dBytes(scratch / "unpadded.c3d", integer);
    ASSERT_TRUE(padded.read) << padded.said;
    EXPECT_EQ(padded.said, "");
    EXPECT_EQ(padded.keys, unpadded.keys);
}

// Every C3D file of the repository that is whole reads with nothing said;
// the seeds of the import fuzz target start with a byte that picks the format.
TEST(C3dParameterDisagreement, WholeFilesReadWithNothingSaid)
{
    const std::filesystem::path root = C3dRepositoryRoot();
    struct Folder {
        std::filesystem::path path;
        size_t skip;
    };
    const Folder folders[] = {
        {root / "tests/scene/formats/motion/data", 0},
        {root / "tests/data/models/c3d", 0},
        {root / "fuzz/corpus/motion_c3d", 0},
        {root / "fuzz/corpus/mocap_import", 1},
    };
    // Seeds damaged on purpose, each with what it says.
    const std::string analogCountZeroed = "the header's analog count 0 disagrees with ANALOG:USED 2 x 2 samples a "
                                           "frame (4); the frames read with 4 analog samples, by which they fill the "
                                           "data section";
    const std::string decScaleZero =
        "the header's scale factor 0 is no usable scale; the points read as integers scaled by POINT:SCALE 0.14490029";
    const std::string rateDisagrees = "the header's frame rate 60 disagrees with POINT:RATE 50; the frames read at "
                                      "POINT:RATE's 50 a second, as ANALOG:RATE 100 over the header's 2 analog samples "
                                      "a frame gives";
    const std::pair<std::string, std::string> damagedSeeds[] = {
        {"short_frames.c3d", "*"},
        {"c3d_zero_dimension.c3d", "*"},
        {"used_disagrees.c3d", "the header's point count 2 disagrees with POINT:USED 3; 3 markers read"},
        {"analog_count_zeroed.c3d", analogCountZeroed},
        {"c3d_analog_count_zeroed.c3d", analogCountZeroed},
        {"scale_sign_flipped.c3d",
         "the header's scale factor 1 disagrees with POINT:SCALE -1; the points read as reals, by which the frames fill "
         "the data section"},
        {"dec_scale_exponent_zero.c3d", decScaleZero},
        {"c3d_dec_scale_exponent_zero.c3d", decScaleZero},
        {"rate_disagrees.c3d", rateDisagrees},
        {"c3d_rate_disagrees.c3d", rateDisagrees},
    };
    const test_support::ScratchFolder scratch;
    int files = 0;
    for (const Folder& folder : folders) {
        ASSERT_TRUE(std::filesystem::is_directory(folder.path)) << folder.path;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            if (entry.path().extension() != ".c3d")
                continue;
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(entry.path().string());
            const C3dRead read =
                ReadC3dBytes(scratch / name, test_support::ReadFileBytes(entry.path()).substr(folder.skip));
            std::string expected;
            for (const auto& seed : damagedSeeds) {
                if (seed.first == name)
                    expected = seed.second;
            }
            if (expected == "*")
                continue;
            ++files;
            EXPECT_TRUE(read.read) << read.said;
            EXPECT_EQ(read.said, expected);
            EXPECT_FALSE(read.keys.empty());
        }
    }
    EXPECT_GE(files, 10);
}

namespace {

// The bytes of the file at the offset with bits flipped.
std::function<void(std::string&)> FlipBits(size_t offset, int bits)
{
    return [offset, bits](std::string& bytes) { bytes[offset] = static_cast<char>(bytes[offset] ^ bits); };
}

std::function<void(std::string&)> Append(std::string more)
{
    return [more = std::move(more)](std::string& bytes) { bytes += more; };
}

std::function<void(std::string&)> SetByte(size_t offset, int value)
{
    return [offset, value](std::string& bytes) { bytes[offset] = static_cast<char>(value); };
}

// A file of the repository, by its path there.
std::string C3dRepositoryFile(const char* path) { return test_support::ReadFileBytes(C3dRepositoryRoot() / path); }

} // namespace

// Whole C3D files with one field of a frame's size changed: the header's
// analog count and samples a frame, its scale (whose sign picks reals or
// integers) and ANALOG:USED and POINT:SCALE, the POINT group lost, bytes
// behind the frames. Where the header's frames and POINT:FRAMES agree the
// frame size is what is in doubt: the announced frames are read by the
// size the parameters vouch for and the field that disagrees is named, or
// the file is refused; analog samples are never read as points.
TEST(C3dParameterDisagreement, AFrameSizeInDoubtNamesTheFieldAndReadsTheAnnouncedFrames)
{
    const std::filesystem::path root = C3dRepositoryRoot();
    const std::string walking = test_support::ReadFileBytes(root / "tests/scene/formats/motion/data/walking5.c3d");
    const std::string oldWriter =
        test_support::ReadFileBytes(root / "tests/scene/formats/motion/data/old_writer_example.c3d");
    // walking5: 40 points of four reals and 96 analog samples of a real
    // (ANALOG:USED 12 at 2000 Hz, the points at 250 Hz) a frame, 1103 frames.
    const std::string pointScale = Bytes("\x05\x03SCALE\x09\x00\x04\x00\x0a\xd7\x23\xbc", 15);
    const std::string analogUsed = Bytes("\x04\x04USED\x07\x00\x02\x00\x0c\x00", 12);
    const std::string pointGroup = Bytes("\x05\xfdPOINT\x03\x00", 9);
    const std::string pointLost = "; no POINT group read, so the header's counts, 40 points in frames 1 to 1103, are "
                                  "all there is; no POINT:LABELS read; the 40 markers are numbered 0000 to 0039";
    const std::string junk(1024, '\x55');

    ExpectC3dChangesRead({
        {"the header's analog count 0", walking, SetWord(4, 0),
         "the header's analog count 0 disagrees with ANALOG:USED 12 x 8 samples a frame (96); the frames read with 96 "
         "analog samples, by which they fill the data section",
         eSame},
        {"the header's analog count one more", walking, SetWord(4, 97),
         "the header's analog count 97 disagrees with ANALOG:USED 12 x 8 samples a frame (96); the frames read with 96 "
         "analog samples, by which they fill the data section",
         eSame},
        {"the header's analog count's high byte 1", walking, SetWord(4, 352),
         "the header's analog count 352 disagrees with ANALOG:USED 12 x 8 samples a frame (96); the frames read with "
         "96 analog samples, by which they fill the data section",
         eSame},
        {"ANALOG:USED one more", walking, Replace(analogUsed, analogUsed.substr(0, 10) + Bytes("\x0d\x00", 2)),
         "the header's analog count 96 disagrees with ANALOG:USED 13 x 8 samples a frame (104); the frames read with "
         "96 analog samples, by which they fill the data section",
         eSame},
        {"the header's analog samples a frame 9", walking, SetWord(18, 9),
         "the header's analog samples a frame, 9, disagree with ANALOG:RATE 2000 over POINT:RATE 250 (8)", eSame},
        {"the header scale's sign flipped", walking, FlipBits(15, 0x80),
         "the header's scale factor 0.01 disagrees with POINT:SCALE -0.01; the points read as reals, by which the "
         "frames fill the data section",
         eSame},
        {"POINT:SCALE's sign flipped", walking, Replace(pointScale, pointScale.substr(0, 14) + "\x3c"),
         "the header's scale factor -0.01 disagrees with POINT:SCALE 0.01; the points read as reals, by which the "
         "frames fill the data section",
         eSame},
        {"the header scale's lowest bit flipped", walking, FlipBits(12, 0x01),
         "the header's scale factor -0.010000001 disagrees with POINT:SCALE -0.01; the points read as reals", eSame},
        {"the POINT group's name length 0", walking, Replace(pointGroup, std::string(1, '\0') + pointGroup.substr(1)),
         "the parameter record at byte 830 has a name length of 0 and group number -3: the parameters end there" +
             pointLost,
         eSameKeys},
        {"the POINT group's name length one more", walking, Replace(pointGroup, "\x06" + pointGroup.substr(1)),
         "the group record POINT? has a next offset below 2, marking it last, but a record follows it; the parameters "
         "end there" +
             pointLost,
         eSameKeys},
        {"a block of bytes behind the frames", walking, Append(junk),
         "the data section holds 1024 bytes behind the 1103 frames that the header's frames 1 to 1103 and "
         "POINT:FRAMES announce; they are left out",
         eSame},
        // Our old writer's file has no ANALOG group to vouch for a frame of
        // points alone.
        {"old writer: a block of bytes behind the frames", oldWriter, Append(junk),
         "the header's frames 0 to 4 (5) and POINT:FRAMES 5 agree, but frames of 3 points and 0 analog samples (24 "
         "bytes) leave 1024 bytes of the data section behind them, and no frame size the parameters vouch for fills it",
         eRefused},
    });
}

// Files without an ANALOG group, POINT:SCALE or POINT:FRAMES (an old
// writer's, or one point of integers alone) whose header's analog count or
// scale sign changed: the header's frames fit the data section by the frame
// size of an analog count of 0, or of the other form, and that field is
// named, never the frames; where both would fit, the file is refused.
TEST(C3dParameterDisagreement, AnAnalogCountOrScaleNoParameterVouchesForIsTheFieldInDoubt)
{
    const std::string oldWriter = C3dRepositoryFile("tests/scene/formats/motion/data/old_writer_example.c3d");
    C3dTestFile plain;
    plain.points = 1;
    plain.first = 1;
    plain.last = 3;
    plain.records = C3dGroupRecord("POINT", 1) + C3dTextRecord("LABELS", 1, {"A"}, 4);
    for (int frame = 0; frame < 3; ++frame)
        plain.data += C3dIntegerPoint(10 * frame, 20, 30);
    const std::string integers = plain.Bytes();
    // The same three frames with zeros behind them to a frame of four reals.
    plain.data += std::string(24, '\0');
    const std::string padded = plain.Bytes();
    // Five frames of 8 bytes: four of 10 (an analog sample each) fill them too.
    plain.last = 5;
    plain.data.clear();
    for (int frame = 0; frame < 5; ++frame)
        plain.data += C3dIntegerPoint(10 * frame, 20, 30);
    const std::string five = plain.Bytes();
    const auto both = [](std::string& bytes) {
        SetWord(4, 1)(bytes);
        FlipBits(15, 0x80)(bytes);
    };

    ExpectC3dChangesRead({
        {"old writer: the header's analog count 1", oldWriter, SetWord(4, 1),
         "the header's analog count 1 does not fit the data; read as 0, the 5 frames announced fit", eSame},
        {"old writer: the header's analog count 256", oldWriter, SetWord(4, 256),
         "the header's analog count 256 does not fit the data; read as 0, the 5 frames announced fit", eSame},
        {"integers: the header's analog count 1", integers, SetWord(4, 1),
         "the header's analog count 1 does not fit the data; read as 0, the 3 frames announced fit", eSame},
        {"integers: the header scale's sign flipped", integers, FlipBits(15, 0x80),
         "the header's scale factor -0.1 (reals) does not fit the data; read as integers, the 3 frames announced fit",
         eSame},
        {"integers: the analog count 1 and the sign flipped", integers, both,
         "the header's analog count 1 does not fit the data; read as 0, the 3 frames announced fit; the header's "
         "scale factor -0.1 (reals) does not fit the data; read as integers, the 3 frames announced fit",
         eSame},
        {"padded: the analog count 1 and the sign flipped", padded, both,
         "the header's analog count 1 and scale factor -0.1 (reals) do not fit the data: the 3 frames announced fit "
         "it with an analog count of 0 and with the points read as integers, and no parameter tells which",
         eRefused},
        {"five frames: the header's analog count 1", five, SetWord(4, 1),
         "the header's frames 1 to 5 (5) do not fill the data section at its frame size: it holds 4 such frames, or "
         "the frames announced with an analog count of 0, and no parameter tells which",
         eRefused},
    });
}

// The POINT group's parameters are its own: the "USED" and "LABELS" of an
// ANALOG group numbered 1 and met first are not the points', in the whole
// file nor where the POINT group is lost.
TEST(C3dParameterDisagreement, NoOtherGroupCountsOrNamesThePoints)
{
    const test_support::ScratchFolder scratch;
    std::string analogCount;
    AppendC3dWord(analogCount, 3);
    std::string pointCount;
    AppendC3dWord(pointCount, 2);
    C3dTestFile file;
    file.points = 2;
    file.analog = 3;
    file.last = 2;
    file.records = C3dGroupRecord("ANALOG", 1) + C3dRecord("USED", 1, 2, {}, analogCount) +
                   C3dTextRecord("LABELS", 1, {"VOLT1", "VOLT2", "VOLT3"}, 5) + C3dGroupRecord("POINT", 2) +
                   C3dRecord("USED", 2, 2, {}, pointCount) + C3dTextRecord("LABELS", 2, {"HEAD", "HEEL"}, 4);
    // Two frames of two points and three analog samples.
    for (int frame = 0; frame < 2; ++frame) {
        file.data += C3dIntegerPoint(10 * frame, 20 * frame, 30 * frame) + C3dIntegerPoint(1, 2, 3);
        for (int sample = 0; sample < 3; ++sample)
            AppendC3dWord(file.data, 1000 + sample);
    }
    const std::string whole = file.Bytes();
    const C3dRead wholeRead = ReadC3dBytes(scratch / "whole.c3d", whole);
    ASSERT_TRUE(wholeRead.read) << wholeRead.said;
    ASSERT_EQ(wholeRead.said, "");
    EXPECT_EQ(wholeRead.names, (std::vector<std::string>{"RootNode", "C3D:optical", "HEAD", "HEEL"}));

    std::string lost = whole;
    const size_t group = lost.find("\x05\xfePOINT");
    ASSERT_NE(group, std::string::npos);
    lost[group] = '\0';
    const C3dRead damaged = ReadC3dBytes(scratch / "lost.c3d", lost);
    ASSERT_TRUE(damaged.read) << damaged.said;
    EXPECT_EQ(damaged.said, "the parameter record at byte " + std::to_string(group) +
                                " has a name length of 0 and group number -2: the parameters end there; no POINT "
                                "group read, so the header's counts, 2 points in frames 1 to 2, are all there is; no "
                                "POINT:LABELS read; the 2 markers are numbered 0000 to 0001");
    EXPECT_EQ(damaged.names, (std::vector<std::string>{"RootNode", "C3D:optical", "0000", "0001"}));
    EXPECT_EQ(damaged.keys, wholeRead.keys);
}

// Whole C3D files whose header scale or rate is no value or disagrees with
// the POINT group's: a scale that is a NaN or, in the DEC form, an exponent
// byte of 0, a rate changed in one byte. What replaces the header's is
// said, POINT:SCALE and POINT:RATE taken where the header's is none; where
// both rates are rates the one the file's other rates give is read, or the
// file is refused.
TEST(C3dParameterDisagreement, AScaleOrRateThatIsNoneOrDisagreesIsSaid)
{
    // walking5: reals (scale -0.01 at bytes 12 to 15) at 250 a second (bytes
    // 20 to 23), ANALOG:RATE 2000 over 8 samples a frame, TRIAL:CAMERA_RATE 250.
    const std::string walking = C3dRepositoryFile("tests/scene/formats/motion/data/walking5.c3d");
    // The old writer's DEC file: integers scaled by 0.1449 (bytes 14 3f be 60)
    // at 100 a second (c8 43 00 00), its second byte the exponent's top seven
    // bits; no ANALOG or TRIAL group.
    const std::string oldWriter = C3dRepositoryFile("tests/scene/formats/motion/data/old_writer_example.c3d");
    const std::string integer = C3dRepositoryFile("fuzz/corpus/motion_c3d/integer.c3d");
    const std::string pointRate = Bytes("\x04\x03RATE\x09\x00\x04\x00\x00\x00\x7a\x43", 14);
    // The exponent's bits all set, the sign clear, the fraction kept.
    const auto SetHeaderScaleNaN = [](std::string& bytes) {
        bytes[14] = static_cast<char>(bytes[14] | 0x80);
        bytes[15] = 0x7f;
    };
    const std::string vouchers = "ANALOG:RATE 2000 over the header's 8 analog samples a frame and TRIAL:CAMERA_RATE 250 "
                                 "give";

    ExpectC3dChangesRead({
        {"walking5: the header's scale a NaN", walking, SetHeaderScaleNaN,
         "the header's scale factor nan is no usable scale; the points read as reals, as POINT:SCALE -0.01 says",
         eSame},
        {"walking5: the header's rate 251", walking, SetByte(22, 0x7b),
         "the header's frame rate 251 disagrees with POINT:RATE 250; the frames read at POINT:RATE's 250 a second, as " +
             vouchers,
         eSame},
        {"walking5: the header's rate's lowest byte one more", walking, SetByte(20, 0x01),
         "the header's frame rate 250.00002 disagrees with POINT:RATE 250; the frames read at POINT:RATE's 250 a "
         "second, as " +
             vouchers,
         eSame},
        {"walking5: the header's rate's top byte 0xff", walking, SetByte(23, 0xff),
         "the header's frame rate -3.32307e+38 is no usable rate; the frames read at POINT:RATE 250 a second", eSame},
        {"walking5: POINT:RATE 251", walking, Replace(pointRate, pointRate.substr(0, 12) + Bytes("\x7b\x43", 2)),
         "the header's frame rate 250 disagrees with POINT:RATE 251; the frames read at the header's 250 a second, as " +
             vouchers,
         eSame},
        {"walking5: POINT:RATE 0", walking, Replace(pointRate, pointRate.substr(0, 10) + std::string(4, '\0')),
         "the header's frame rate 250 disagrees with POINT:RATE 0, which is no usable rate; the frames read at the "
         "header's 250 a second",
         eSame},
        {"old writer: the DEC scale's exponent byte 0", oldWriter, SetByte(13, 0x00),
         "the header's scale factor 0 is no usable scale; the points read as integers scaled by POINT:SCALE 0.14490029",
         eSame},
        // The exponent's lowest bit is the first byte's top bit: 1 here.
        {"old writer: the DEC rate's exponent byte 0", oldWriter, SetByte(21, 0x00),
         "the header's frame rate 4.591775e-39 is no usable rate; the frames read at POINT:RATE 100 a second", eSame},
        // Nothing else to go by: POINT:RATE times the frames.
        {"old writer: the DEC rate 100.5", oldWriter, SetByte(20, 0xc9),
         "the header's frame rate 100.5 disagrees with POINT:RATE 100, and no other rate of the file vouches for "
         "either; the frames read at POINT:RATE's 100 a second",
         eSame},
        // No POINT:SCALE: the integers are scaled by the default, 0.1449
        // where the file's 0.1 was lost.
        {"integer: the header's scale a NaN", integer, SetByte(15, 0xff),
         "the header's scale factor -nan is no usable scale and no POINT:SCALE gives one; the points read as integers "
         "scaled by 0.1449",
         eRescaled, static_cast<double>(0.1449f) / static_cast<double>(0.1f)},
    });
}
