/*
 * Runs ZipUnpackArchive on archives made on the spot and compares three results: the extraction
 * list, the status text and the tree on disk. A successful call fills a new private folder below
 * the given parent; a refused one must leave no listed files and no new folder, even when earlier
 * entries were already written. The last test unpacks in child processes, since it has to end them
 * by signals. ZipEntryNameProblem is also called directly to pin down the name rules.
 */
#include "scene/formats/zip/zip_unpack.h"
#include "scene/formats/zip/zip_unpacked_folders.h"

#include "scene/core/zev_status.h"

#include "tests/scene/core/scratch_folder.h"
#include "zip_test_archive.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Copies the listed paths in the order the extraction holds them, so a test can compare them with
// the archive's order.
std::vector<std::string> UnpackedFiles(const ZipExtractionList& extraction)
{
    std::vector<std::string> files;
    for (int i = 0; i < extraction.mFiles.GetCount(); ++i)
        files.push_back(extraction.mFiles.GetStringAt(i));
    return files;
}

TEST(ZipUnpack, UnpacksIntoAPrivateFolderInArchiveOrderMakingSubfolders)
{
    ScratchFolder scratch;
    const std::string archive = scratch.Sub("in.zip");
    // Covers both storage methods, since the last entry is stored and the others are deflated.
    // "empty/" names a folder, and the backslash in the last name has to act as a separator.
    ASSERT_TRUE(WriteZipTestArchive(archive, {{"readme.txt", "hello"},
                                              {"sub/deeper/model.zev", std::string(20000, 'z')},
                                              {"empty/", ""},
                                              {"win\\style.txt", "back", false, true}}));
    const std::filesystem::path parent = scratch.Path() / "out";
    std::filesystem::create_directory(parent);
    const std::string workingBefore = std::filesystem::current_path().string();

    ZipExtractionList extraction;
    ZevStatus status;
    ASSERT_TRUE(ZipUnpackArchive(archive.c_str(), parent.c_str(), extraction, status)) << status.GetErrorText();
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(std::filesystem::current_path().string(), workingBefore);

    const std::filesystem::path folder(extraction.mFolder.Buffer());
    EXPECT_EQ(folder.parent_path(), parent);
    // Searching backwards from position 0 makes this a prefix test; the rest of the name is left
    // open.
    EXPECT_EQ(folder.filename().string().rfind("zevzip_", 0), 0u);
    struct stat folderStatus;
    ASSERT_EQ(stat(folder.c_str(), &folderStatus), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner, none
    // for others.
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);

    // Four entries give three files: "empty/" shows up only in the tree below, and "win\style.txt"
    // is listed with a slash.
    EXPECT_EQ(UnpackedFiles(extraction),
              (std::vector<std::string>{(folder / "readme.txt").string(), (folder / "sub/deeper/model.zev").string(),
                                        (folder / "win/style.txt").string()}));
    EXPECT_EQ(ZipTestTreeBelow(folder), (std::vector<std::string>{"empty", "readme.txt", "sub", "sub/deeper",
                                                           "sub/deeper/model.zev", "win", "win/style.txt"}));
    EXPECT_EQ(ScratchFolder::ReadFile((folder / "sub/deeper/model.zev").string()), std::string(20000, 'z'));
    EXPECT_EQ(ScratchFolder::ReadFile((folder / "win/style.txt").string()), "back");
}

TEST(ZipUnpack, RefusesNamesThatLeaveTheFolderAndLinksLeavingNothingBehind)
{
    // "sub/../../x.zev" goes down one level and up two, so it ends one above the folder although
    // it starts inside. Drive and share names are refused on this platform too. For the link, the
    // bytes are its target and the flag sets the link mode bits.
    const std::vector<std::pair<std::string, ZipTestEntry>> cases = {
        {"climbing", {"../x.zev", "outside"}},
        {"climbing inside", {"sub/../../x.zev", "outside"}},
        {"backslash climbing", {"sub\\..\\..\\x.zev", "outside"}},
        {"absolute", {"/tmp/zev_zip_absolute_x.zev", "outside"}},
        {"drive", {"C:/x.zev", "outside"}},
        {"share", {"\\\\server\\share\\x.zev", "outside"}},
        {"link", {"link.zev", "/etc/passwd", true}},
    };
    for (const auto& [what, entry] : cases) {
        SCOPED_TRACE(what);
        ScratchFolder scratch;
        const std::string archive = scratch.Sub("in.zip");
        // A good entry first: it is unpacked, then removed with the folder.
        ASSERT_TRUE(WriteZipTestArchive(archive, {{"first.zev", "ok"}, entry}));
        // Two levels deep, so that a file climbing out by a level or two still falls inside the
        // scratch folder, where the full tree check finds it.
        const std::filesystem::path parent = scratch.Path() / "a" / "b";
        std::filesystem::create_directories(parent);

        ZipExtractionList extraction;
        ZevStatus status;
        EXPECT_FALSE(ZipUnpackArchive(archive.c_str(), parent.c_str(), extraction, status));
        EXPECT_EQ(status.GetCode(), 1);
        // The wording may differ by case, so only the part they share is looked for.
        EXPECT_NE(std::string(status.GetErrorText()).find("Zip entry"), std::string::npos)
            << status.GetErrorText();
        // first.zev had been unpacked by then, so the list must be emptied as well as the folder
        // removed.
        EXPECT_EQ(extraction.mFiles.GetCount(), 0);
        EXPECT_TRUE(ZipTestTreeBelow(parent).empty());
        EXPECT_EQ(ZipTestTreeBelow(scratch.Path()), (std::vector<std::string>{"a", "a/b", "in.zip"}));
        EXPECT_FALSE(std::filesystem::exists("/tmp/zev_zip_absolute_x.zev"));
    }
}

TEST(ZipUnpack, RefusesANameWithANulCharacter)
{
    ScratchFolder scratch;
    const std::string archive = scratch.Sub("in.zip");
    // The writer takes names as C strings and would cut one at a NUL, so the archive is made with
    // a placeholder Q and patched afterwards.
    ASSERT_TRUE(WriteZipTestArchive(archive, {{"modelQ.zev.txt", "x"}}));
    // Both texts are 10 bytes long, which keeps the name lengths and offsets in the archive valid.
    // The explicit 10 is needed because the literal would otherwise end after "model". The count
    // is 2 for the local header and the central directory.
    ASSERT_EQ(PatchZipTestArchive(archive, "modelQ.zev", std::string("model\0.zev", 10)), 2);
    ZipExtractionList extraction;
    ZevStatus status;
    EXPECT_FALSE(ZipUnpackArchive(archive.c_str(), scratch.Path().c_str(), extraction, status));
    EXPECT_STREQ(status.GetErrorText(), "Zip entry name holds a NUL character");
    EXPECT_EQ(ZipTestTreeBelow(scratch.Path()), std::vector<std::string>{"in.zip"});
}

TEST(ZipUnpack, CapsEntriesBytesAndNameLength)
{
    ScratchFolder scratch;
    const std::string archive = scratch.Sub("in.zip");
    // Two entries, 1200 bytes in total and names of 5 characters: the limits below are set just
    // under or exactly at these numbers.
    ASSERT_TRUE(WriteZipTestArchive(archive, {{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(600, 'b')}}));
    struct Case {
        const char* what;
        ZipUnpackLimits limits;
        const char* message;
    };
    // Each limit set changes one field and leaves the others at their defaults, so only the
    // intended limit can be the one that trips.
    ZipUnpackLimits fewEntries;
    fewEntries.maxEntries = 1;
    ZipUnpackLimits fewBytes;
    // The first entry's 600 bytes fit, and the second would bring the total to 1200.
    fewBytes.maxTotalBytes = 1000;
    ZipUnpackLimits shortNames;
    shortNames.maxNameLength = 4;
    for (const Case& item : {Case{"entries", fewEntries, "Too many entries in zip archive"},
                             Case{"bytes", fewBytes, "Zip archive content too large"},
                             Case{"names", shortNames, "Zip entry name too long"}}) {
        SCOPED_TRACE(item.what);
        ZipExtractionList extraction;
        ZevStatus status;
        EXPECT_FALSE(ZipUnpackArchive(archive.c_str(), scratch.Path().c_str(), extraction, status, item.limits));
        EXPECT_STREQ(status.GetErrorText(), item.message);
        // The archive lies in the same folder that is unpacked into, so it is the one thing that
        // may remain.
        EXPECT_EQ(ZipTestTreeBelow(scratch.Path()), std::vector<std::string>{"in.zip"});
    }
    // Exactly the archive's own numbers must pass: the limits are inclusive.
    ZipUnpackLimits enough;
    enough.maxEntries = 2;
    enough.maxTotalBytes = 1200;
    enough.maxNameLength = 5;
    ZipExtractionList extraction;
    ZevStatus status;
    EXPECT_TRUE(ZipUnpackArchive(archive.c_str(), scratch.Path().c_str(), extraction, status, enough));
}

TEST(ZipUnpack, DamagedOrMissingArchivesFailWithAMessage)
{
    ScratchFolder scratch;
    const std::string archive = scratch.Sub("in.zip");
    // The content is stored, not deflated, so that the run of q's appears in the file as it is and
    // can be patched.
    ASSERT_TRUE(WriteZipTestArchive(archive, {{"model.zev", std::string(5000, 'q'), false, true}}));
    // Flip stored content bytes: the CRC check at the entry's end notices.
    ASSERT_EQ(PatchZipTestArchive(archive, std::string(64, 'q'), std::string(64, 'r')), 78);

    const std::string notAZip = scratch.Sub("text.zip");
    ScratchFolder::WriteFile(notAZip, "just some text, no archive at all");

    struct Case {
        std::string path;
        std::string message;
    };
    // A missing file gets the same message as a file that is no zip, and an empty path gives the
    // message without a path after it.
    for (const Case& item : {Case{archive, "Corrupted zip entry model.zev"},
                             Case{notAZip, "Cannot open zip archive " + notAZip},
                             Case{scratch.Sub("missing.zip"), "Cannot open zip archive " + scratch.Sub("missing.zip")},
                             Case{"", "Cannot open zip archive"}}) {
        SCOPED_TRACE(item.path);
        ZipExtractionList extraction;
        ZevStatus status;
        EXPECT_FALSE(ZipUnpackArchive(item.path.c_str(), scratch.Path().c_str(), extraction, status));
        EXPECT_EQ(status.GetCode(), 1);
        // One side is a std::string, so this compares the text and not pointers.
        EXPECT_EQ(status.GetErrorText(), item.message);
        EXPECT_EQ(extraction.mFiles.GetCount(), 0);
    }
    EXPECT_EQ(ZipTestTreeBelow(scratch.Path()), (std::vector<std::string>{"in.zip", "text.zip"}));
}

TEST(ZipUnpack, EntryNameRules)
{
    // Null means the name is accepted; otherwise the result is not null. The length is passed
    // along with the name, so the check need not stop at a NUL.
    EXPECT_EQ(ZipEntryNameProblem("a/b/c.zev", 9), nullptr);
    // Two dots matter only when they make up a whole part of the path; "x..y" and "..z" are
    // ordinary names.
    EXPECT_EQ(ZipEntryNameProblem("./x..y/..z", 10), nullptr);
    // A digit before the colon is no drive, while the letter in "z:x" below is taken for one.
    EXPECT_EQ(ZipEntryNameProblem("1:x", 3), nullptr);
    EXPECT_NE(ZipEntryNameProblem("..", 2), nullptr);
    // Refused although it leads back to the folder itself and not out of it.
    EXPECT_NE(ZipEntryNameProblem("a/..", 4), nullptr);
    EXPECT_NE(ZipEntryNameProblem("z:x", 3), nullptr);
    EXPECT_NE(ZipEntryNameProblem("", 0), nullptr);
}

// A program ended by a signal never reaches its exit handlers: a folder
// unpacked into goes all the same, with everything in it, whether the
// program keeps it for the rest of its run or not, and the program still
// ends by the signal. A child does it, so that the test goes on.
TEST(ZipUnpack, AFolderUnpackedIntoGoesWhenASignalEndsTheProcess)
{
    ScratchFolder scratch;
    const std::string archive = scratch.Sub("in.zip");
    ASSERT_TRUE(WriteZipTestArchive(archive, {{"readme.txt", "hello"}, {"sub/deeper/model.obj", std::string(9000, 'v')},
                                              {"sub/other/", ""}}));
    // The default action of each of these signals ends the process.
    for (const int signalNumber : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        for (const bool keptAtExit : {false, true}) {
            SCOPED_TRACE(std::to_string(signalNumber) + (keptAtExit ? " kept" : ""));
            // The signal number and the "k" give each round a folder of its own, so leftovers of
            // one round cannot affect the next.
            const std::filesystem::path parent = scratch.Path() / ("out" + std::to_string(signalNumber) +
                                                                  (keptAtExit ? "k" : ""));
            std::filesystem::create_directory(parent);
            // The child leaves by _exit or by the signal, never by return, so it does not run the
            // test program's exit handlers or the scratch folder's destructor. Its failures show
            // as exit codes: 3 for unpacking, 4 for an empty parent, 5 for a signal that did not
            // end it.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ZipExtractionList extraction;
                ZevStatus status;
                if (!ZipUnpackArchive(archive.c_str(), parent.c_str(), extraction, status))
                    _exit(3);
                if (keptAtExit)
                    ZipRemoveUnpackedFolderAtExit(extraction.mFolder);
                // Without this check, the empty folder seen by the parent process at the end could
                // also mean that nothing was ever unpacked.
                if (std::filesystem::is_empty(parent))
                    _exit(4);
                raise(signalNumber);
                _exit(5);
            }
            int status = 0;
            // Waits until the child has ended, so the folder is looked at only after any cleanup
            // is over.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // A child that exited normally fails here and its exit code is shown; -1 stands for
            // neither kind of end.
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            EXPECT_EQ(WTERMSIG(status), signalNumber);
            EXPECT_TRUE(std::filesystem::is_empty(parent));
        }
    }
}

} // namespace
