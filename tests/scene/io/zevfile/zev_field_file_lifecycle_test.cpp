// Opening, creating, safe replacement, sections, passwords and folders.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The smallest useful body, for tests that care about the file and not its content. Later files of
// the same test write other numbers, so the value read tells which file was opened.
void WriteOneInt(ZevStreamFieldFile& file) { file.FieldWriteNamedInt("Value", 42); }

// Gives -1 when the file does not open and -2 when it opens without the field, so a failed check
// shows which of the two happened. Tests must not write either number as the value.
int ReadValueField(const std::string& path, bool wide = false)
{
    ZevStreamFieldFile file(wide);
    file.SetZev7Mode(true);
    if (!file.OpenFile(path.c_str()))
        return -1;
    return file.FieldReadNamedInt("Value", -2);
}

TEST(ZevFieldFileLifecycle, NamesGetTheirExtension)
{
    ScratchFolder scratch;
    ASSERT_EQ(WriteZevTestFile(scratch.Sub("model"), ZevTestFileForm(), WriteOneInt), "");
    EXPECT_TRUE(std::filesystem::exists(scratch.Sub("model.zev")));
    // ".tmp" is kept as it stands, where a name without an extension gets ".zev". Other extensions
    // are not all kept: "Project.bin" in the next test becomes "Project.bin.zev".
    ASSERT_EQ(WriteZevTestFile(scratch.Sub("model.tmp"), ZevTestFileForm(), WriteOneInt), "");
    EXPECT_TRUE(std::filesystem::exists(scratch.Sub("model.tmp")));
    EXPECT_EQ(ReadValueField(scratch.Sub("model.zev")), 42);
    // Only the two files: no temporary left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 2);
}

TEST(ZevFieldFileLifecycle, ProjectFoldersWinOverTheFile)
{
    ScratchFolder scratch;
    ZevTestFileForm ascii;
    ascii.binary = false;
    ascii.version = 7500;
    ASSERT_EQ(WriteZevTestFile(scratch.Sub("scene.zev"), ascii, WriteOneInt), "");
    std::filesystem::create_directory(scratch.Sub("scene.fbd"));
    ASSERT_EQ(WriteZevTestFile(scratch.Sub("scene.fbd/Project.bin"), ZevTestFileForm(),
                               [](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("Value", 2); }),
              "");
    // The writer adds ".zev" to a name ending in ".bin", so the file is renamed to the name looked
    // for in a project folder. The text file below needs the same step.
    std::filesystem::rename(scratch.Sub("scene.fbd/Project.bin.zev"), scratch.Sub("scene.fbd/Project.bin"));
    // The three files hold 42, 2 and 1. Reading 2 shows that the binary project file is taken in
    // place of scene.zev, though scene.zev is the path asked for.
    EXPECT_EQ(ReadValueField(scratch.Sub("scene.zev")), 2);
    ASSERT_EQ(WriteZevTestFile(scratch.Sub("scene.fbd/Project.txt"), ascii,
                               [](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("Value", 1); }),
              "");
    std::filesystem::rename(scratch.Sub("scene.fbd/Project.txt.zev"), scratch.Sub("scene.fbd/Project.txt"));
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    // Both project files are present now, and the value 1 shows that the text one goes before the
    // binary one. The base name then follows the file really opened, "Project", and not "scene".
    ASSERT_TRUE(file.OpenFile(scratch.Sub("scene.zev").c_str()));
    EXPECT_STREQ(file.GetFileBaseName(), "Project");
    EXPECT_EQ(file.FieldReadNamedInt("Value", 0), 1);
}

TEST(ZevFieldFileLifecycle, RecordWidthAndVersionChecks)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("v74.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), WriteOneInt), "");
    ZevStreamFieldFile wide(true);
    wide.SetZev7Mode(true);
    // A reader of the wrong record width returns false without setting an error. Callers have to
    // check the return value and not the status alone, and can then try the other width, as the
    // narrow read below does.
    EXPECT_FALSE(wide.OpenFile(path.c_str()));
    EXPECT_FALSE(wide.GetStatus().IsError());
    EXPECT_EQ(ReadValueField(path), 42);

    ZevTestFileForm form75;
    form75.wide = true;
    form75.version = 7500;
    const std::string path75 = scratch.Sub("v75.zev");
    ASSERT_EQ(WriteZevTestFile(path75, form75, WriteOneInt), "");
    // The width fits this time, but ZEV 7 mode is not set, so the version is what gets refused.
    ZevStreamFieldFile older(true);
    EXPECT_FALSE(older.OpenFile(path75.c_str()));
    EXPECT_EQ(older.GetStatus().GetCode(), ZevStatus::kUnsupportedFileVersion);
    EXPECT_STREQ(older.GetStatus().GetErrorText(), "ZEV file version 7.5.0 is not supported in this product");
    // The version can still be asked for after the refusal, so a caller can tell the user what the
    // file was.
    EXPECT_EQ(older.GetSectionVersion(0), 7500);
    // A writer whose records do not fit the version is refused.
    ZevStreamFieldFile mismatch(false);
    ZevFileHeaderInfo info;
    info.mFileVersion = 7500;
    // The check is made in Create, before the target appears: narrow records cannot go with
    // version 7500.
    EXPECT_FALSE(mismatch.Create(scratch.Sub("mismatch.zev").c_str(), nullptr, true, false, &info));
    EXPECT_FALSE(std::filesystem::exists(scratch.Sub("mismatch.zev")));
}

TEST(ZevFieldFileLifecycle, AFailedWriteKeepsTheOldFile)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("keep.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), WriteOneInt), "");
    const std::string old = ScratchFolder::ReadFile(path);
    // An older project folder beside the file. It has to outlive the failed write and go with the
    // good one, since a reader would prefer its project file to the new file.
    std::filesystem::create_directory(scratch.Sub("keep.fbd"));
    {
        // ZEV 7 mode is left off on purpose here: that is what makes the array below fail while
        // the plain integer goes through.
        ZevStreamFieldFile file;
        ZevFileHeaderInfo info;
        info.mFileVersion = 7400;
        ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info));
        file.FieldWriteNamedInt("Value", 7);
        // While the new file is written, the old one stays as it was.
        EXPECT_EQ(ScratchFolder::ReadFile(path), old);
        // An array in a file without ZEV 7 mode fails the write.
        file.FieldWriteBegin("Broken");
        const int values[1] = {1};
        file.FieldWriteArrayInt(1, values);
        // The array call gives no result that is checked here; the failure shows when Close
        // returns false. Code that writes must look at the result of Close before it counts the
        // file as saved.
        EXPECT_FALSE(file.Close());
    }
    EXPECT_EQ(ScratchFolder::ReadFile(path), old);
    EXPECT_TRUE(std::filesystem::exists(scratch.Sub("keep.fbd")));
    // The two entries are keep.zev and keep.fbd. The writer has left its scope by now, so a
    // temporary file still there would be a third one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 2);

    // A good write replaces the file, and the older project folder goes;
    // a link inside it is removed, never followed.
    ScratchFolder::WriteFile(scratch.Sub("outside.txt"), "stays");
    // The link points out of the folder about to be removed. Removal that followed it would delete
    // or change outside.txt, which is checked at the end.
    std::filesystem::create_symlink(scratch.Sub("outside.txt"), scratch.Sub("keep.fbd/link.txt"));
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("Value", 9); }),
              "");
    EXPECT_EQ(ReadValueField(path), 9);
    EXPECT_FALSE(std::filesystem::exists(scratch.Sub("keep.fbd")));
    EXPECT_EQ(ScratchFolder::ReadFile(scratch.Sub("outside.txt")), "stays");
}

TEST(ZevFieldFileLifecycle, ReplacingWithTheTemporaryFile)
{
    ScratchFolder scratch;
    const std::string name = scratch.Sub("model");
    EXPECT_EQ(ZevStreamFieldFile::GetTemporaryFileName(name.c_str()).Buffer(), scratch.Sub("model.tmp"));
    char message[260] = {};
    // No temporary file exists yet, so there is nothing to rename: the call returns false and
    // fills the message. The size of the buffer goes along with it.
    EXPECT_FALSE(ZevStreamFieldFile::ReplaceFileWithTemporary(name.c_str(), message, sizeof(message)));
    // Just the start of the message is compared, so the test does not depend on what follows it.
    EXPECT_EQ(std::string(message).rfind("Failed at renaming the new saved", 0), 0u);
    ScratchFolder::WriteFile(scratch.Sub("model.zev"), "old");
    ScratchFolder::WriteFile(scratch.Sub("model.tmp"), "new");
    // The extension is left off here too: from "model" the call finds both model.tmp and
    // model.zev. The old file need not be removed first, and the temporary one is gone afterwards.
    EXPECT_TRUE(ZevStreamFieldFile::ReplaceFileWithTemporary(name.c_str(), message, sizeof(message)));
    EXPECT_EQ(ScratchFolder::ReadFile(scratch.Sub("model.zev")), "new");
    EXPECT_FALSE(std::filesystem::exists(scratch.Sub("model.tmp")));
}

TEST(ZevFieldFileLifecycle, WritingErrorsAndNesting)
{
    ScratchFolder scratch;
    // Each body runs inside WriteZevTestFile, which returns the error text, or an empty string
    // when the write went well. The bodies need not stop at the first error.
    struct Case {
        const char* name;
        int code;
        const char* message;
        void (*body)(ZevStreamFieldFile&);
    };
    const Case cases[] = {
        {"unclosed", ZevStatus::kUnknownError, "Begin Field error: last field not closed",
         [](ZevStreamFieldFile& file) {
             // A second field may begin inside a block but not straight inside another field, so
             // "B" fails while "A" is still open.
             file.FieldWriteBegin("A");
             file.FieldWriteBegin("B");
         }},
        {"no field", ZevStatus::kInvalidParameter, "Write field error : Field not opened",
         [](ZevStreamFieldFile& file) { file.FieldWriteInt(3); }},
        {"null string", ZevStatus::kInvalidParameter, "Write field error : NULL value",
         [](ZevStreamFieldFile& file) {
             file.FieldWriteBegin("A");
             file.FieldWriteString(nullptr);
         }},
        {"deep", ZevStatus::kInvalidParameter, "Write field error : Too many nested blocks",
         [](ZevStreamFieldFile& file) {
             // The loop goes on after the limit is passed and leaves its blocks open. The nesting
             // error is still the one expected, so neither may replace it.
             for (int level = 0; level < 250; ++level) {
                 file.FieldWriteBegin("Level");
                 file.FieldWriteBlockBegin();
             }
         }},
        {"raw data", ZevStatus::kUnknownError, "Raw data size too large for current file mode",
         [](ZevStreamFieldFile& file) {
             file.FieldWriteBegin("A");
             const std::string bytes(763, 'x');
             file.FieldWriteRawData(bytes.data(), 763);
         }},
    };
    for (const Case& c : cases) {
        ZevTestFileForm form;
        // The raw data case is the one ASCII file, with version 6100 and ZEV 7 mode off. The other
        // cases use binary 7400 with the mode on, so each error comes from its body and not from
        // the form.
        form.binary = std::string(c.name) != "raw data";
        form.version = form.binary ? 7400 : 6100;
        form.zev7 = form.binary;
        const std::string path = scratch.Sub(std::string(c.name) + ".zev");
        EXPECT_EQ(WriteZevTestFile(path, form, c.body), c.message) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    // 199 levels below the top are allowed.
    ZevTestFileForm form;
    ASSERT_EQ(WriteZevTestFile(scratch.Sub("deepest.zev"), form,
                               [](ZevStreamFieldFile& file) {
                                   // Each level takes a field and a block, with one plain field in
                                   // the innermost block.
                                   for (int level = 0; level < 198; ++level) {
                                       file.FieldWriteBegin("Level");
                                       file.FieldWriteBlockBegin();
                                   }
                                   file.FieldWriteNamedInt("Value", 1);
                                   // Unwinds in the reverse order of opening: for each level the
                                   // block ends first and then the field that holds it.
                                   for (int level = 0; level < 198; ++level) {
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                   }
                               }),
              "");
}

TEST(ZevFieldFileLifecycle, PasswordsAndExtraSections)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("locked.zev");
    {
        ZevStreamFieldFile file;
        ZevFileHeaderInfo info;
        info.mFileVersion = 6100;
        ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info));
        // A file takes one password: the second call returns false, and the check after reopening
        // shows that the first one still counts.
        EXPECT_TRUE(file.WritePassword("s3cret!"));
        EXPECT_FALSE(file.WritePassword("other"));
        file.FieldWriteNamedInt("Value", 5);
        // The main section is closed before the extra one is created. Both are then stored by the
        // one Close at the end.
        file.CloseSection();
        ASSERT_TRUE(file.CreateExtraSection(false));
        file.FieldWriteNamedString("Summary", "extra");
        ASSERT_TRUE(file.Close());
    }
    ZevStreamFieldFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    EXPECT_EQ(file.GetExtraSectionCount(), 1);
    EXPECT_EQ(file.GetSectionVersion(1), 6100);
    EXPECT_TRUE(file.IsPasswordProtected());
    // The wrong try is the right text less its last character, so a comparison of the beginning
    // alone would be caught here.
    EXPECT_FALSE(file.CheckPassword("s3cret"));
    EXPECT_TRUE(file.CheckPassword("s3cret!"));
    // The state belongs to the reader: a right password ends the protection for this open file,
    // and the fields are read after that.
    EXPECT_FALSE(file.IsPasswordProtected());
    EXPECT_EQ(file.FieldReadNamedInt("Value", 0), 5);
    // Refused because the main section is still open. The same call succeeds once CloseSection has
    // run.
    EXPECT_FALSE(file.OpenExtraSection(0));
    file.CloseSection();
    ASSERT_TRUE(file.OpenExtraSection(0));
    EXPECT_STREQ(file.FieldReadNamedString("Summary", ""), "extra");
    // Extra sections count from 0 when opened, but the current index counts the main section as 0,
    // so extra section 0 is section 1 here.
    EXPECT_EQ(file.GetCurrentSectionIndex(), 1);
}

TEST(ZevFieldFileLifecycle, EmbeddedFilesOfOneNameGetNumberedFolders)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Sub("a"));
    std::filesystem::create_directories(scratch.Sub("b"));
    ScratchFolder::WriteFile(scratch.Sub("a/tex.png"), "first image");
    ScratchFolder::WriteFile(scratch.Sub("b/tex.png"), "second image");
    ScratchFolder::WriteFile(scratch.Sub("b/pipe:x"), "not a pipe");
    const std::string sources[] = {scratch.Sub("a/tex.png"), scratch.Sub("b/tex.png"), scratch.Sub("b/pipe:x")};
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const std::string path = scratch.Sub("model.zev");
        // The folder of the previous round is removed so that the files are really written again.
        // A target already in place could make the reader report that nothing was written.
        std::filesystem::remove_all(scratch.Sub("model.fbm"));
        ZevTestFileForm form;
        form.binary = binary;
        form.version = binary ? 7400 : 7500;
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [&](ZevStreamFieldFile& file) {
                                       for (const std::string& source : sources) {
                                           file.FieldWriteBegin("Content");
                                           EXPECT_TRUE(file.FieldWriteEmbeddedFile(source.c_str(), nullptr));
                                           file.FieldWriteEnd();
                                       }
                                       // Each file once per field file.
                                       file.FieldWriteBegin("Again");
                                       // Embedding a file a second time still returns true, so
                                       // callers need not keep track of what they have already
                                       // embedded.
                                       EXPECT_TRUE(file.FieldWriteEmbeddedFile(sources[0].c_str(), nullptr));
                                       file.FieldWriteEnd();
                                   }),
                  "");
        ZevStreamFieldFile file;
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        EXPECT_EQ(file.FieldGetInstanceCount("Content"), 3);
        std::string targets[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(file.FieldReadBegin("Content"));
            // The source is both input and output: the original path goes in and the path of the
            // extracted file comes out, so the target is taken from it after the call.
            ZevString source(sources[i].c_str());
            ZevString relative;
            bool written = false;
            ASSERT_TRUE(file.FieldReadEmbeddedFile(source, relative, nullptr, &written));
            EXPECT_TRUE(written);
            targets[i] = source.Buffer();
            file.FieldReadEnd();
        }
        // The folder is named after the field file, model.fbm. The first tex.png goes straight
        // into it; the second has the same name but another source and goes into subfolder 1. The
        // third name does not clash, so it needs no numbered folder, and its colon is kept.
        EXPECT_EQ(targets[0], scratch.Sub("model.fbm/tex.png"));
        EXPECT_EQ(targets[1], scratch.Sub("model.fbm/1/tex.png"));
        EXPECT_EQ(targets[2], scratch.Sub("model.fbm/pipe:x"));
        EXPECT_EQ(ScratchFolder::ReadFile(targets[0]), "first image");
        EXPECT_EQ(ScratchFolder::ReadFile(targets[1]), "second image");
        EXPECT_EQ(ScratchFolder::ReadFile(targets[2]), "not a pipe");
        // The same source again: nothing written, the same target.
        file.FieldReadRewind();
        ASSERT_TRUE(file.FieldReadBegin("Content"));
        // The reader remembers which source went to which target, so a fresh string with the
        // original path leads to the first target again.
        ZevString again(sources[0].c_str()), relative;
        // Starts as true so that the check below proves the call itself sets it to false.
        bool written = true;
        EXPECT_TRUE(file.FieldReadEmbeddedFile(again, relative, nullptr, &written));
        EXPECT_FALSE(written);
        EXPECT_EQ(std::string(again.Buffer()), targets[0]);
        // A name that would leave the folder is refused.
        ZevString escape("dir/.."), escapeRelative;
        EXPECT_FALSE(file.FieldReadEmbeddedFile(escape, escapeRelative, nullptr, &written));
        // Leading dots would make empty or parent folder names, so the answer is an empty string
        // and not a path.
        EXPECT_STREQ(file.GetTemplateFolder("..a.b", true), "");
        // The dots part folders and the last part is dropped: "a.b.c" lies in templates/a/b.
        EXPECT_EQ(std::string(file.GetTemplateFolder("a.b.c", true)), scratch.Sub("model.fbm/templates/a/b"));
    }
}

} // namespace
