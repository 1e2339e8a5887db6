// Enciphered ZEV 6 and 7 files imported the way an application imports
// them: the importer chooses the reader, which takes the importer's options
// (the password among them) and publishes what it learns into them.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_node.h"

#include <string>

namespace {

// Writes a small scene enciphered with a version 6 or version 7 writer, then imports each file
// with a wrong and with the right password. One settings object serves both sides: the writers
// take the export password from it, while the importer reads its own password there and reports
// back through it. The fixture prepares that object before each test, and the table of cases
// selects the writer and the file version expected.
struct EncipheredCase {
    const char* name;
    int zevMajor;
    const char* version;
    int fileVersion;
};

class Zev7ImportTest : public Zev7RoundTripTest {
protected:
    // The base set-up comes first because the settings are created from its manager. Import and
    // export options are both declared, as the same object goes to the writers and to the
    // importer.
    void SetUp() override
    {
        Zev7RoundTripTest::SetUp();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, true);
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevImportOptions(*settings);
        ZevDeclareZevExportOptions(*settings);
        settings->SetStringProp("Export|AdvOptGrp|Zev|Password", "open sesame");
        settings->SetBoolProp("Export|AdvOptGrp|Zev|Password_Enable", true);
    }

    // The scene written enciphered by the writer of that major version.
    std::string WriteEnciphered(const EncipheredCase& c)
    {
        const std::string path = (scratch / (std::string(c.name) + ".zev")).string();
        ZevStatus status;
        bool ok = false;
        // The two writers take the value 2 differently: version 6 through SetFileFormat, version 7
        // through its constructor.
        if (c.zevMajor == 6) {
            Zev6FileWriter writer(*manager, nullptr, 0, status);
            writer.SetIOSettings(settings);
            writer.SetFileFormat(2);
            writer.SetFileExportVersion(ZevString(c.version));
            ok = writer.FileCreate(path.c_str()) && writer.Write(scene);
            // FileClose stands on the left of && so that it runs even when creating or writing
            // failed; the earlier failure still stays in ok.
            ok = writer.FileClose() && ok;
        } else {
            Zev7FileWriter writer(*manager, nullptr, 2, 0, status);
            writer.SetIOSettings(settings);
            writer.SetFileExportVersion(ZevString(c.version));
            ok = writer.FileCreate(path.c_str()) && writer.Write(scene);
            ok = writer.FileClose() && ok;
        }
        // An EXPECT is used because an ASSERT returns without a value and cannot stand in a
        // function that returns a string. The path is returned even after a failure.
        EXPECT_TRUE(ok) << c.name << ": " << status.GetErrorText();
        return path;
    }

    ZevIOSettings* settings = nullptr;
};

// The last number is major * 1000 + minor * 100 + revision, as the test computes it: 7500 stands
// for 7, 5, 0.
const EncipheredCase kEncipheredCases[] = {
    {"six", 6, "ZEV201000", 6100},
    {"seven", 7, "ZEV201900", 7500},
};

TEST_F(Zev7ImportTest, EncipheredFilesImportWithTheRightPasswordOnly)
{
    ZevNode* cube = SceneNode("cube");
    SceneNode("inner", cube);
    for (const EncipheredCase& c : kEncipheredCases) {
        const std::string path = WriteEnciphered(c);
        for (const char* password : {"wrong", "open sesame"}) {
            const bool right = std::string(password) == "open sesame";
            settings->SetStringProp("Import|AdvOptGrp|FileFormat|Zev|Password", password);
            // Cleared before each import, so that finding it true afterwards proves the reader set
            // it and it was not left from the previous pass.
            settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Password_Enable", false);
            ZevImporter* importer = ZevImporter::Create(manager, "importer");
            // Opening must succeed even with the wrong password, and the file version is readable
            // at that point. The refusal comes only from Import.
            ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings))
                << c.name << ": " << importer->GetStatus().GetErrorText();
            int major = 0, minor = 0, revision = 0;
            importer->GetFileVersion(major, minor, revision);
            EXPECT_EQ(major * 1000 + minor * 100 + revision, c.fileVersion) << c.name;
            ZevScene* read = ZevScene::Create(manager, "read");
            const bool imported = importer->Import(read);
            EXPECT_EQ(imported, right) << c.name << " " << password << ": " << importer->GetStatus().GetErrorText();
            // The reader said, in the importer's options, that the file asks
            // for a password.
            EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Password_Enable", false))
                << c.name << " " << password;
            // Success must bring back the parent and child, not just a true result. Refusal must
            // give the password status and leave no cube in the scene.
            if (right) {
                ZevNode* readCube = read->FindNodeByName("cube");
                ASSERT_NE(readCube, nullptr) << c.name;
                ASSERT_EQ(readCube->GetChildCount(), 1) << c.name;
                EXPECT_STREQ(readCube->GetChild(0)->GetName(), "inner") << c.name;
            } else {
                EXPECT_EQ(importer->GetStatus().GetCode(), ZevStatus::kInvalidPassword) << c.name;
                EXPECT_STREQ(importer->GetStatus().GetErrorText(), "Wrong password") << c.name;
                EXPECT_EQ(read->FindNodeByName("cube"), nullptr) << c.name;
            }
            importer->Destroy();
            read->Destroy();
        }
    }
}

} // namespace
