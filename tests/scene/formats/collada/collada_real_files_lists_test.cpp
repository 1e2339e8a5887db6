// The real files other programs wrote, and the documents the writer makes
// of them, hold whole primitive and skin weight lists whose counts are
// right: reading them says nothing of their lists.

#include "collada_writer_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ColladaRealFileLists : public ColladaWriterTest {
protected:
    // Reads the file into a new scene with a new notification; the
    // messages about primitive lists it left.
    std::vector<std::string> ListMessagesOf(const std::string& file)
    {
        scene = ZevScene::Create(manager, "");
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
        EXPECT_TRUE(ReadFile(file)) << file << ": " << status.GetErrorText();
        std::vector<std::string> said;
        for (const std::string& message : Messages()) {
            if (message.find("geometry \"") != std::string::npos || message.find("vertex_weights") != std::string::npos)
                said.push_back(message);
        }
        return said;
    }
};

TEST_F(ColladaRealFileLists, ReadAndWrittenAgainSayNothingOfTheirLists)
{
    const std::string folder = std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/";
    const std::vector<std::string> files = ColladaFilesEndingWith(folder, ".dae");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        for (const bool triangulate : {false, true}) {
            SCOPED_TRACE(file + (triangulate ? ", triangulated" : ""));
            EXPECT_EQ(ListMessagesOf(folder + file), std::vector<std::string>());
            SetOptions(triangulate, true);
            ASSERT_NE(Export(), nullptr);
            EXPECT_TRUE(writeResult);
            EXPECT_EQ(ListMessagesOf(outPath), std::vector<std::string>());
        }
    }
}

} // namespace
