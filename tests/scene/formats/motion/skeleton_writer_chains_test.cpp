// Every skeleton writer fed by the BVH reader (and by a ZEV file whose
// still channels are held by single keys), and each file it wrote read and
// fed straight to every other skeleton writer, as a converter run after a
// converter run does: each file read back holds every joint and end site
// at every frame where the BVH text puts it.
#include "tests/scene/formats/motion/bvh_reference_positions.h"
#include "tests/scene/formats/motion/motion_scene_files.h"
#include "tests/support/scratch_folder.h"

#include "scene/io/zev_io_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace skeleton_writer_chains_test {
namespace {

using namespace bvh_reference;

struct SkeletonWriter {
    const char* name;
    const char* extension;
    // COLLADA: one sampled matrix per node, or the stack of transforms.
    enum class Collada { kNone, kMatrix, kTransforms } collada = Collada::kNone;
    bool zevBinary = false;
};

// The AMC writer puts its skeleton beside it as .asf, and the AMC reader
// reads it from there: the pair is one writer here.
const SkeletonWriter kWriters[] = {
    {"bvh", "bvh"},
    {"htr", "htr"},
    {"asf+amc", "amc"},
    {"dae matrix", "dae", SkeletonWriter::Collada::kMatrix},
    {"dae transforms", "dae", SkeletonWriter::Collada::kTransforms},
    {"zev", "zev", SkeletonWriter::Collada::kNone, true},
};

bool Write(MotionScene& scene, const SkeletonWriter& writer, const std::string& path)
{
    if (writer.collada != SkeletonWriter::Collada::kNone) {
        scene.settings->SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix",
                                    writer.collada == SkeletonWriter::Collada::kMatrix);
    }
    return scene.Save(path, writer.zevBinary);
}

std::string FileStem(const std::string& text)
{
    std::string stem;
    for (const char c : text)
        stem += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return stem;
}

class SkeletonWriterChains : public ::testing::Test {
protected:
    // Reads the file and measures it against the BVH text; the ASF names
    // the BVH root "root", and every file written after it does too.
    void Measure(const FkMotion& motion, const std::string& path, bool throughAmc, double allowed,
                 const std::string& what)
    {
        MotionScene back;
        ASSERT_TRUE(back.Load(path)) << what << ": " << back.message;
        std::string where;
        const double worst = WorstBvhDeviation(motion, back, throughAmc ? "root" : nullptr, what, where);
        EXPECT_LE(worst, allowed) << where;
        report << "  " << std::left << std::setw(34) << what << " " << worst << "\n";
    }

    test_support::ScratchFolder scratch;
    std::ostringstream report;
};

// Two writes from one source file: 6 first files and 30 second ones per
// skeleton, each compared at every frame. A file read from a file the
// toolkit wrote holds the BVH text within what the BVH reader itself keeps
// (its constant-key band: a reduced curve stands still within it), plus
// 0.01 cm for the written numbers.
TEST_F(SkeletonWriterChains, EverySkeletonThroughEveryWriterPairKeepsEveryJointAtEveryFrame)
{
    for (const BvhSource& source : SkeletonSources()) {
        const std::string sourcePath = BvhSourcePath(source, scratch.Path());
        const FkMotion motion = ParseBvh(BvhSourceText(source));
        ASSERT_GT(motion.frames, 1) << source.what;
        double band = 0.0;
        {
            MotionScene original;
            ASSERT_TRUE(original.Load(sourcePath)) << source.what << ": " << original.message;
            std::string where;
            band = WorstBvhDeviation(motion, original, nullptr, std::string(source.what) + " as read", where);
            ASSERT_LT(band, 0.05) << where;
        }
        const double allowed = band + 0.01;
        report << source.what << ": read " << band << ", allowed " << allowed << "\n";
        for (const SkeletonWriter& first : kWriters) {
            const std::string firstWhat = std::string(source.what) + " " + first.name;
            const std::string firstPath = (scratch / (FileStem(firstWhat) + "." + first.extension)).string();
            {
                MotionScene original;
                ASSERT_TRUE(original.Load(sourcePath)) << firstWhat << ": " << original.message;
                ASSERT_TRUE(Write(original, first, firstPath)) << firstWhat << ": " << original.message;
            }
            const bool firstAmc = std::string(first.extension) == "amc";
            Measure(motion, firstPath, firstAmc, allowed, firstWhat);
            for (const SkeletonWriter& second : kWriters) {
                if (&second == &first)
                    continue;
                const std::string what = firstWhat + " then " + second.name;
                const std::string path = (scratch / (FileStem(what) + "." + second.extension)).string();
                {
                    MotionScene between;
                    ASSERT_TRUE(between.Load(firstPath)) << what << ": " << between.message;
                    ASSERT_TRUE(Write(between, second, path)) << what << ": " << between.message;
                }
                Measure(motion, path, firstAmc || std::string(second.extension) == "amc", allowed, what);
            }
        }
    }
    RecordProperty("worst per chain", report.str());
    std::printf("%s", report.str().c_str());
}

} // namespace
} // namespace skeleton_writer_chains_test
