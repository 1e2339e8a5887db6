// A curve's key times damaged in a written file: a time at the ends of the
// tick range (where no key can stand), a time before the key before, or a
// binary "KeyTime" array of an encoding no writer makes. The file is
// refused, an ASCII file naming the line of its "KeyTime" field; never read
// with keys dropped unsaid.
#include "support/scene_samples/zev7_converter_scene.h"
#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/io/zev_io_base.h"
#include "scene/io/zev_whole_import.h"
#include "scene/model/zev_node.h"
#include "tests/scene/formats/zev_connection_damage.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

class Zev7KeyTimesTest : public Zev7RoundTripTest {
protected:
    // The animated scene written in the form (0 ASCII, 1 binary).
    std::string WrittenCurve(int form)
    {
        if (!animated) {
            ZevNode* node = Zev7ConverterAddNode(scene, scene->GetRootNode(), "mover");
            Zev7AnimateTranslationX(node, Zev7AddStack(scene, "Walk"), 0);
            animated = true;
        }
        const std::string path = (scratch / (form == 0 ? "curve-ascii.zev" : "curve-binary.zev")).string();
        EXPECT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        return test_support::ReadFileBytes(path);
    }

    std::string WriteChanged(const std::string& bytes)
    {
        const std::string path = (scratch / "changed.zev").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The importer's status text on the bytes, as a user meets it; empty
    // when they import.
    std::string ImportRefusal(const std::string& bytes)
    {
        const std::string path = WriteChanged(bytes);
        ZevImporter* importer = ZevImporter::Create(manager, "importer");
        std::string said = "not opened";
        if (importer->Initialize(path.c_str())) {
            ZevScene* read = ZevScene::Create(manager, "read");
            said = ZevImportWhole(*importer, read) ? "" : importer->GetStatus().GetErrorText();
            read->Destroy();
        }
        importer->Destroy();
        return said;
    }

    bool animated = false;
};

} // namespace

TEST_F(Zev7KeyTimesTest, AsciiKeyTimesNoKeyCanStandAtAreRefusedWithTheirLine)
{
    const std::string text = WrittenCurve(0);
    const size_t field = text.find("KeyTime: *");
    ASSERT_NE(field, std::string::npos);
    const size_t list = text.find("a: ", field) + 3;
    const size_t firstEnd = text.find(',', list);
    const size_t listEnd = text.find_first_of("\r\n", list);
    const size_t lastStart = text.rfind(',', listEnd) + 1;
    ASSERT_LT(firstEnd, listEnd);
    ASSERT_EQ(ImportRefusal(text), "");
    const std::string refused = "line " + std::to_string(test_support::LineOf(text, "KeyTime: *")) + ": Corrupted animation data.";

    struct Case {
        const char* what;
        bool first;
        std::string time;
    };
    const Case cases[] = {
        {"the last tick first", true, std::to_string(INT64_MAX)},
        {"the first tick first", true, std::to_string(INT64_MIN)},
        {"minus infinity first", true, std::to_string(-INT64_MAX)},
        {"the last tick last", false, std::to_string(INT64_MAX)},
        {"the time before the key before last", false, "-5"},
    };
    for (const Case& c : cases) {
        std::string changed = text;
        if (c.first)
            changed.replace(list, firstEnd - list, c.time);
        else
            changed.replace(lastStart, listEnd - lastStart, c.time);
        EXPECT_EQ(ImportRefusal(changed), refused) << c.what;
    }
}

TEST_F(Zev7KeyTimesTest, BinaryKeyTimeArraysOfAnEncodingNoWriterMakesAreRefused)
{
    const std::string bytes = WrittenCurve(1);
    // The record's name, its array type 'l', the element count, then the
    // encoding byte (0 raw, 1 deflated).
    const size_t name = bytes.find("KeyTime");
    ASSERT_NE(name, std::string::npos);
    ASSERT_EQ(bytes[name + 7], 'l');
    const size_t encoding = name + 12;
    ASSERT_EQ(bytes[encoding], '\0');
    ASSERT_EQ(ImportRefusal(bytes), "");
    for (const int value : {0xFF, 0x02, 0x80, 0x01}) {
        std::string changed = bytes;
        changed[encoding] = static_cast<char>(value);
        const std::string said = ImportRefusal(changed);
        EXPECT_NE(said.find("the array of the record \"KeyTime\" at byte "), std::string::npos) << value << ": " << said;
    }
}
