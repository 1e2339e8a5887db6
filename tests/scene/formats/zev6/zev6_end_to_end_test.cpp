// ZEV 6 files end to end: the converter's scene written by the ZEV 6
// writer in every form and read back by the ZEV 6 reader equal but for
// what the comparison leaves out; the committed ZEV 6 files read, written
// and read again alike.

#include "support/scene_samples/zev7_converter_scene.h"
#include "tests/scene/formats/zev6/zev6_test_support.h"
#include "tests/scene/formats/zev7/zev7_scene_comparison.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the comparison leaves out. ZEV 6 files keep skins only with their
// accuracy, and a node without attribute as a null model. They keep no
// blend shapes as objects of their own: the targets go inline into the
// geometry under the blend shape's and channel's names, so a shape's own
// name does not come back. Their keys carry no time-independent tangent bit.
Zev7ComparisonOptions Zev6EndToEndOptions()
{
    Zev7ComparisonOptions options;
    options.blendShapesSkipped = true;
    options.skinBlendingSkipped = true;
    options.nullStandsForNone = true;
    options.timeIndependentTangentsDropped = true;
    return options;
}

class Zev6EndToEndTest : public Zev6Test {
protected:
    // The file read into a new scene as an import reads it; null on
    // failure (the status in readStatus).
    ZevScene* ReadScene(const std::string& path, const char* name)
    {
        ZevScene* read = nullptr;
        if (ReadFileInto(path, read, name))
            return read;
        read->Destroy();
        return nullptr;
    }
};

TEST_F(Zev6EndToEndTest, TheConvertersSceneReadsBackInEveryForm)
{
    for (int form : {0, 1, 2}) {
        SCOPED_TRACE(form);
        // A write keeps the unique names it gave (a video named like its
        // texture when written again), which the read decodes: each form
        // writes a scene of its own.
        ZevScene* written = ZevScene::Create(manager, "written");
        Zev7BuildConverterScene(written);
        const std::string name = "converter" + std::to_string(form) + ".zev";
        ASSERT_EQ(WriteFile(written, name, "ZEV201000", form), "");
        ZevScene* read = ReadScene(Path(name), "read");
        ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*written, *read, Zev6EndToEndOptions())), "");
        // The global settings come back too.
        EXPECT_EQ(read->GetGlobalSettings()->GetTimeMode(), 6);
        read->Destroy();
        written->Destroy();
    }
}

TEST_F(Zev6EndToEndTest, TheCommittedFilesComeBackAlikeAfterAWrite)
{
    const std::filesystem::path corpus =
        std::filesystem::path(TEST_SOURCE_DIR) / ".." / ".." / ".." / ".." / "fuzz" / "corpus" / "zev6_reader";
    int files = 0;
    for (const char* name : {"scene_ascii.zev", "scene_binary.zev", "deformers_ascii.zev", "deformers_binary.zev",
                             "constraints_ascii.zev", "layers_ascii.zev"}) {
        SCOPED_TRACE(name);
        const std::string source = (corpus / name).string();
        ASSERT_TRUE(std::filesystem::exists(source));
        ZevScene* once = ReadScene(source, "once");
        ASSERT_NE(once, nullptr) << readStatus.GetErrorText();
        for (int form : {0, 1}) {
            const std::string again = std::string("again") + std::to_string(form) + "_" + name;
            ASSERT_EQ(WriteFile(once, again, "ZEV201000", form), "") << form;
            ZevScene* twice = ReadScene(Path(again), "twice");
            ASSERT_NE(twice, nullptr) << form << " " << readStatus.GetErrorText();
            EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*once, *twice, Zev6EndToEndOptions())), "") << form;
            twice->Destroy();
        }
        once->Destroy();
        ++files;
    }
    EXPECT_EQ(files, 6);
}

} // namespace
