// Names that come back as they went: field names in either form of the
// file, and file names read from a file that must stay in its folder.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Checks that names survive the trip through a file and that names taken from a file cannot lead
// out of its folder. The first test writes this list as field names in several file forms, each
// with a value and a nested block, then reads them back by name. The second opens a file in a
// scratch folder and asks it to resolve relative, climbing and absolute names, comparing the
// resolved path with the check made on the name alone.
const char* const kAwkwardNames[] = {
    "closing}brace", "open{brace",  "both{}", "has\"quote\"s", "semi;colon", "line\nbreak", "carriage\rreturn",
    "tab\tname",     "colon:name",  "at@name", "comma,name",  "two words",  "&quot;literal", "plain",
};

TEST(ZevFieldFileNames, AwkwardFieldNamesComeBackInEveryForm)
{
    ScratchFolder scratch;
    const ZevTestFileForm forms[] = {{false, true, false, 7400, true, false}, {false, false, false, 7500, true, false},
                                     {false, false, false, 6100, false, false}};
    for (const ZevTestFileForm& form : forms) {
        SCOPED_TRACE(std::string(form.binary ? "binary " : "ascii ") + std::to_string(form.version));
        const std::string path = scratch.Sub("names.zev");
        // Each name opens a block holding one value; a field after the
        // last proves no block closed early.
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [](ZevStreamFieldFile& file) {
                                       // Numbers the fields from 1, so each name has its own value
                                       // and ten times that inside its block: "closing}brace"
                                       // carries 1 and 10, "plain" carries 14 and 140. A name
                                       // resolved to the wrong field would show as a wrong number.
                                       int value = 0;
                                       for (const char* name : kAwkwardNames) {
                                           file.FieldWriteBegin(name);
                                           file.FieldWriteInt(++value);
                                           file.FieldWriteBlockBegin();
                                           file.FieldWriteNamedInt("Inner", value * 10);
                                           file.FieldWriteBlockEnd();
                                           file.FieldWriteEnd();
                                       }
                                       file.FieldWriteNamedInt("After", 99);
                                   }),
                  "");
        ZevStreamFieldFile file;
        // The reader must use the same mode the form was written with.
        file.SetZev7Mode(form.zev7);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        int value = 0;
        for (const char* name : kAwkwardNames) {
            SCOPED_TRACE(name);
            // Counted before the skip below, so that "plain" is still expected to hold 14 when the
            // thirteenth name is passed over.
            ++value;
            if (std::string(name) == "&quot;literal" && !form.binary)
                continue; // an escape written as a name reads as what it stands for
            ASSERT_TRUE(file.FieldReadBegin(name));
            EXPECT_EQ(file.FieldReadInt(), value);
            ASSERT_TRUE(file.FieldReadBlockBegin());
            EXPECT_EQ(file.FieldReadNamedInt("Inner", 0), value * 10);
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        // The default 0 differs from 99, so a field that cannot be found fails the check.
        EXPECT_EQ(file.FieldReadNamedInt("After", 0), 99);
        EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
    }
}

TEST(ZevFieldFileNames, TakeFileNamesStayInsideTheFolder)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Sub("scene/takes"));
    // This file really exists one level above the scene folder, so an empty result for
    // "../outside.tak" comes from the refusal and not from a missing file.
    ScratchFolder::WriteFile(scratch.Sub("outside.tak"), "outside");
    ScratchFolder::WriteFile(scratch.Sub("scene/inside.tak"), "inside");
    ScratchFolder::WriteFile(scratch.Sub("scene/takes/deeper.tak"), "deeper");
    const std::string path = scratch.Sub("scene/scene.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), [](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("V", 1); }),
              "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    // A file has to be open, since names are resolved against the folder it lies in, here "scene".
    ASSERT_TRUE(file.OpenFile(path.c_str()));

    struct Case {
        const char* name;
        const char* found;  // the file's content, "" when refused
    };
    // Both slashes separate folders, so "takes\..\..\outside.tak" climbs from takes to scene and
    // then out of it. "takes/.." ends at the folder itself and is refused too. "missing.tak" is an
    // acceptable name, yet it gives an empty path because no such file exists.
    const Case cases[] = {
        {"inside.tak", "inside"},
        {"takes/deeper.tak", "deeper"},
        {"takes\\deeper.tak", "deeper"},
        {"./inside.tak", "inside"},
        {"../outside.tak", ""},
        {"..\\outside.tak", ""},
        {"takes\\..\\..\\outside.tak", ""},
        {"takes/../../outside.tak", ""},
        {"takes/..", ""},
        {"/etc/passwd", ""},
        {"\\outside.tak", ""},
        {"C:\\outside.tak", ""},
        {"", ""},
        {"missing.tak", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string built = file.GetFilePathInsideFolder(c.name);
        // Reading the content back, rather than comparing path text, leaves the spelling of the
        // built path free.
        if (*c.found) {
            ASSERT_FALSE(built.empty());
            EXPECT_EQ(ScratchFolder::ReadFile(built), c.found);
        } else {
            EXPECT_EQ(built, "");
        }
        // The static check judges the name without an open file, so "missing.tak" passes it
        // although the lookup above returned nothing. Testing for a leading 'C' is enough to spot
        // the drive path only because no other name in the table starts with that letter.
        const bool climbs = std::string(c.name).find("..") != std::string::npos;
        if (climbs || c.name[0] == '/' || c.name[0] == '\\' || c.name[0] == 'C' || !*c.name)
            EXPECT_FALSE(ZevStreamFieldFile::IsNameInsideFolder(c.name));
        else
            EXPECT_TRUE(ZevStreamFieldFile::IsNameInsideFolder(c.name));
    }
}

} // namespace
