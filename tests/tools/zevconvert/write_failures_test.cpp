// A write the file system stops is said in one form by every writer:
// "zevconvert: cannot write <out>: <reason>", the reason the system's, on
// one line, exit 1 and nothing left behind: a full disk (a small memory
// file system of its own), a folder without write permission. A skeleton
// whose joint names hold blanks is refused on one line too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"

namespace write_failures_test {
namespace {

using program_test::ProgramRun;

// Conversions that must fail are run, and their exit code, exact message and leftovers are
// checked. The table of writers drives the first two tests: one runs all its rows from a single
// shell script inside a private mount and reads the results back from files, the other starts the
// converter once per row against a read-only folder. CopyInputs has to run before either, as the
// rows name their inputs relative to the scratch folder. The last test builds its own skeleton
// scene instead.
const std::filesystem::path kRealModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

// Every writer, each from a real file of what it holds.
struct WriterCase {
    // A bare file name, as CopyInputs leaves it in the scratch folder.
    const char* input;
    const char* options;
    // Becomes the ending of the output "x.", which together with the options is all that tells the
    // converter what to write.
    const char* extension;
};
// The zev rows share one output name and differ only in their options, so the trace shows the
// options too.
const WriterCase kWriters[] = {
    {"cornell_box.obj", "", "obj"},
    {"cornell_box.obj", "", "dxf"},
    {"cornell_box.obj", "", "dae"},
    {"cornell_box.obj", "--form binary", "zev"},
    {"cornell_box.obj", "--form ascii", "zev"},
    {"cornell_box.obj", "--file-version ZEV201100", "zev"},
    {"cornell_box.obj", "--file-version ZEV201000", "zev"},
    {"cornell_box.obj", "--file-version ZEV200611", "zev"},
    {"walk1.bvh", "", "bvh"},
    {"walk1.bvh", "", "htr"},
    {"walk1.bvh", "", "asf"},
    {"walk1.bvh", "", "amc"},
    {"std_walking5_markers.trc", "", "trc"},
    {"std_walking5_markers.trc", "", "c3d"},
    {"std_walking5_markers.trc", "", "aoa"},
    {"std_walking5_markers.trc", "", "mcd"},
};

// The inputs beside the run, readable by anyone.
void CopyInputs(const test_support::ScratchFolder& scratch)
{
    // Under root the converter runs as another user, who must be able to enter this folder and
    // read from it.
    std::filesystem::permissions(scratch.Path(), std::filesystem::perms(0755));
    for (const char* input : {"obj/cornell_box.obj", "obj/cornell_box.mtl", "bvh/walk1.bvh",
                              "trc/std_walking5_markers.trc"}) {
        // Drops the subfolder: "bvh/walk1.bvh" is copied to "walk1.bvh", the name the table uses.
        const std::filesystem::path copy = scratch / std::filesystem::path(input).filename().string();
        std::filesystem::copy_file(kRealModels / input, copy);
        // copy_file carries the source's permissions over, so an input readable by its owner alone
        // would otherwise fail on reading, before any write is tried.
        std::filesystem::permissions(copy, std::filesystem::perms(0644));
    }
}

std::string Arguments(const WriterCase& writer, const std::string& output)
{
    return std::string(writer.options) + " " + writer.input + " " + output;
}

TEST(ZevconvertWriteFailures, AFullDiskIsSaidInOneFormByEveryWriter)
{
    test_support::ScratchFolder scratch;
    CopyInputs(scratch);
    // Each conversion into a file system of 4 KiB of its own, in a mount
    // namespace of the run; what each said and left is kept beside.
    std::string script = "mkdir small && mount -t tmpfs -o size=4k none small || exit 3\n";
    for (size_t i = 0; i < std::size(kWriters); ++i) {
        const std::string n = std::to_string(i);
        // Row 0 leaves err0, rc0 and left0 beside the small file system, not in it, so they are
        // not stopped by the full disk. The listing uses -A to show hidden files as well. It is
        // taken inside the script because the mount is gone once the namespace ends.
        script += program_test::Quoted(ZEVCONVERT_BINARY) + " " +
                  Arguments(kWriters[i], std::string("small/x.") + kWriters[i].extension) + " 2>err" + n +
                  "; echo $? >rc" + n + "; ls -A small >left" + n + "\n";
    }
    program_test::WriteBytes(scratch / "full.sh", script);
    // The -r option maps the caller to root in a new user namespace, which is what allows an
    // ordinary user to mount; -m keeps that mount private to the run.
    const ProgramRun run = program_test::RunProgram(scratch.Path(), "/usr/bin/unshare", "-rm sh full.sh");
    // A failed mkdir or mount exits 3 and lands here. Failed conversions do not, since their codes
    // go to the rc files and the script ends with the status of its last ls.
    if (run.exitCode != 0)
        GTEST_SKIP() << "no mount namespace with a small file system here: " << run.err;
    for (size_t i = 0; i < std::size(kWriters); ++i) {
        const WriterCase& writer = kWriters[i];
        SCOPED_TRACE(Arguments(writer, std::string("small/x.") + writer.extension));
        const std::string n = std::to_string(i);
        EXPECT_EQ(test_support::ReadFileBytes(scratch / ("rc" + n)), "1\n");
        // For the first row this is "zevconvert: cannot write small/x.obj: " and the system's text
        // for ENOSPC.
        EXPECT_EQ(test_support::ReadFileBytes(scratch / ("err" + n)),
                  std::string("zevconvert: cannot write small/x.") + writer.extension + ": " + std::strerror(ENOSPC) +
                      "\n");
        EXPECT_EQ(test_support::ReadFileBytes(scratch / ("left" + n)), "");
    }
}

// Root writes into any folder: as root the program runs as nobody.
ProgramRun RunUnprivileged(const test_support::ScratchFolder& scratch, const std::string& arguments)
{
    if (::geteuid() != 0)
        return program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, arguments);
    // The supplementary groups are cleared as well, so that none of root's groups still grants
    // access.
    return program_test::RunProgram(scratch.Path(), "/usr/bin/setpriv",
                                    "--reuid 65534 --regid 65534 --clear-groups " +
                                        program_test::Quoted(ZEVCONVERT_BINARY) + " " + arguments);
}

TEST(ZevconvertWriteFailures, AFolderWithoutWritePermissionIsSaidInOneFormByEveryWriter)
{
    if (::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "as root a folder's permission stops a write only under another user";
    test_support::ScratchFolder scratch;
    CopyInputs(scratch);
    std::filesystem::create_directory(scratch / "locked");
    // No write bit for anyone, the owner included, so the test also works for an ordinary user who
    // owns the folder.
    std::filesystem::permissions(scratch / "locked", std::filesystem::perms(0555));
    for (const WriterCase& writer : kWriters) {
        const std::string output = std::string("locked/x.") + writer.extension;
        SCOPED_TRACE(Arguments(writer, output));
        const ProgramRun run = RunUnprivileged(scratch, Arguments(writer, output));
        EXPECT_EQ(run.exitCode, 1);
        // The reason names the folder before the system's text, unlike on the full disk.
        EXPECT_EQ(run.err, "zevconvert: cannot write " + output + ": folder locked: " + std::strerror(EACCES) + "\n");
    }
    // Looked at once after the loop: a file left by any row would still be there.
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "locked"));
}

TEST(ZevconvertWriteFailures, JointNamesWithBlanksAreRefusedOnOneLine)
{
    test_support::ScratchFolder scratch;
    program_test::WriteScene(scratch / "blanks.zev", "ZEV binary (*.zev)", [](ZevScene& scene) {
        ZevNode* parent = scene.GetRootNode();
        for (const char* name : {"hips", "left leg", "left\tfoot"}) {
            ZevSkeleton* joint = ZevSkeleton::Create(&scene, "");
            // The parent is the scene's root only on the first turn, so "hips" becomes the
            // skeleton's root and the other two become limbs below it.
            joint->SetSkeletonType(parent == scene.GetRootNode() ? ZevSkeleton::eRoot : ZevSkeleton::eLimbNode);
            ZevNode* node = ZevNode::Create(&scene, name);
            node->SetNodeAttribute(joint);
            parent->AddChild(node);
            parent = node;
        }
    });
    for (const char* format : {"BVH", "HTR"}) {
        const std::string extension = std::string(format) == "BVH" ? "bvh" : "htr";
        SCOPED_TRACE(format);
        const ProgramRun run =
            program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "blanks.zev out." + extension);
        EXPECT_EQ(run.exitCode, 1);
        // Both offending names are listed in chain order and "hips" is not. The tab is printed as
        // the four characters \x09, which keeps it visible in the message.
        EXPECT_EQ(run.err, "zevconvert: cannot write out." + extension + ": Spaces are not allowed in " + format +
                               " node names: \"left leg\", \"left\\x09foot\"\n");
        EXPECT_FALSE(std::filesystem::exists(scratch / ("out." + extension)));
    }
}

} // namespace
} // namespace write_failures_test
