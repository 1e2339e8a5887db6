// Opening archives: once per importer, the layer's reason for a refusal,
// and the damaged archives kept with the archive tests.
#include "alembic_import_test_support.h"

#include "scene/core/zev_status.h"
#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/io/zev_io_base.h"

#include <filesystem>
#include <string>

namespace {

using namespace alembic_import_test;

// Adds nothing to the base fixture, which supplies the manager and NewScene; the class gives these
// tests a group name of their own.
class AlembicArchiveOpenTest : public ManagerTest {};

// Just the eight signature bytes carry information and the rest of the 512 bytes is zero, so the
// file can be recognised as HDF5 but holds no archive to read.
writer::Bytes HDF5Signature()
{
    writer::Bytes bytes = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    bytes.resize(512, 0);
    return bytes;
}

TEST_F(AlembicArchiveOpenTest, AnImporterOpensOneArchiveOnce)
{
    ScratchArchive first(AnimatedTransformOverTriangle(), "first.abc");
    ScratchArchive second(DeformingMeshUnderStaticTransform(), "second.abc");
    AlembicSceneImporter importer(true);
    // A null or empty path is refused without using up the importer: the Open of a real file below
    // still succeeds on the same object.
    EXPECT_FALSE(importer.Open(nullptr, 1));
    EXPECT_FALSE(importer.Open("", 1));
    EXPECT_FALSE(importer.IsOpen());
    ASSERT_TRUE(importer.Open(first.Path().c_str(), 1));
    EXPECT_TRUE(importer.IsOpen());
    // Kept to show that neither opening the same path again nor a refused second file changes what
    // is registered.
    const int holders = importer.GetHolderCount();
    EXPECT_EQ(holders, 2);
    ASSERT_TRUE(importer.Open(first.Path().c_str(), 1));
    EXPECT_EQ(importer.GetHolderCount(), holders);
    // A second file would be registered on top of the first: refused.
    EXPECT_FALSE(importer.Open(second.Path().c_str(), 1));
    EXPECT_EQ(importer.GetHolderCount(), holders);
    // The refusal leaves the first archive in place and open, and adds an error text that says
    // why.
    EXPECT_STREQ(importer.GetFileName(), first.Path().c_str());
    EXPECT_STRNE(importer.GetOpenError(), "");

    AlembicArchiveInfo info;
    ASSERT_TRUE(importer.GetArchiveInfo(info));
    EXPECT_GT(info.archiveVersion, 0);
}

TEST_F(AlembicArchiveOpenTest, AnHDF5ArchiveIsRefusedWithTheLayersReason)
{
    ScratchArchive file(HDF5Signature(), "old.abc");
    AlembicSceneImporter importer(true);
    EXPECT_FALSE(importer.Open(file.Path().c_str(), 1));
    EXPECT_FALSE(importer.IsOpen());
    // The core type can be read after the refusal, so a caller can tell which kind of archive it
    // was given.
    EXPECT_EQ(importer.GetCoreType(), 2);
    EXPECT_STREQ(importer.GetOpenError(), "HDF5-based Alembic archives are not supported");

    // The same file again through the general importer: its status has to carry the layer's text
    // word for word, with code 1.
    ZevImporter* plugins = ZevImporter::Create(manager, "");
    ASSERT_NE(plugins, nullptr);
    EXPECT_FALSE(plugins->Initialize(file.Path().c_str()));
    EXPECT_EQ(plugins->GetStatus().GetCode(), 1);
    EXPECT_STREQ(plugins->GetStatus().GetErrorText(), "HDF5-based Alembic archives are not supported");
    plugins->Destroy();
}

// Each damaged archive either is refused with a reason or imports, possibly
// in part; every channel of what opened can be asked for and read.
TEST_F(AlembicArchiveOpenTest, DamagedArchivesAreRefusedClearlyOrImportInPart)
{
    // Counted so that the test cannot pass over an empty directory, and so that an archive added
    // or removed shows up as a failure.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ABC_ARCHIVE_DATA_DIR)) {
        // The worked example is intact and has tests of its own; the remaining archives in the
        // directory are the damaged ones.
        if (entry.path().extension() != ".abc" || entry.path().filename() == "worked_example.abc")
            continue;
        ++files;
        const std::string path = entry.path().string();
        ZevImporter* plugins = ZevImporter::Create(manager, "");
        ASSERT_NE(plugins, nullptr);
        if (!plugins->Initialize(path.c_str())) {
            EXPECT_EQ(plugins->GetStatus().GetCode(), 1) << path;
            EXPECT_STRNE(plugins->GetStatus().GetErrorText(), "") << path;
        } else {
            EXPECT_TRUE(plugins->Import(NewScene())) << path << ": " << plugins->GetStatus().GetErrorText();
        }
        plugins->Destroy();

        // A second importer opens the archive directly, since the channels are asked for through
        // its own interface. An archive refused here has no channels to go through.
        AlembicSceneImporter importer(false);
        if (!importer.Open(path.c_str(), 1))
            continue;
        for (int h = 0; h < importer.GetHolderCount(); ++h) {
            const AlembicChannelTable* table = importer.GetChannelTable(h);
            zev_alembic::Abc::IObject object;
            // In a damaged archive a holder may lack its table or its object; it is passed over
            // and the next one is tried.
            if (!table || !importer.GetObjectAt(h, object))
                continue;
            for (int e = 0; e < table->entries.GetCount(); ++e) {
                // The form that GetChannelIndex takes: the object's full path, then the property
                // name in brackets.
                const std::string name = object.getFullName() + "[" + table->entries[e]->name.Buffer() + "]";
                int index = -1;
                ASSERT_TRUE(importer.GetChannelIndex(name.c_str(), index)) << name;
                const int count = importer.GetChannelPointCount(index);
                // Room for three floats per point. The extra one keeps the vector from being empty
                // when the count is 0, as data() of an empty vector may be null.
                std::vector<float> buffer(size_t(count) * 3 + 1);
                // The result is not checked, because a read may be refused here; what counts is
                // that the call returns.
                importer.ReadChannel(index, buffer.data(), count, ZevTime());
            }
        }
    }
    EXPECT_EQ(files, 8);
}

} // namespace
