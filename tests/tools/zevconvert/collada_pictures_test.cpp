// Pictures through COLLADA: an OBJ whose library names its picture by a
// relative name, converted from another folder by a relative or an
// absolute path into a document in a third folder, names the picture by a
// file reference with an empty host and its absolute name; the document
// read from anywhere finds it, as do other programs. A document moved to
// another folder with its pictures finds each beside it, and says so; one
// written before, whose references are relative, reads as it did.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"
#include "tests/tools/zevconvert/peer_programs.h"

namespace {

namespace fs = std::filesystem;
using program_test::ProgramRun;

// The square of src/t.obj, its library naming pic.png beside it.
void WriteTexturedSquare(const fs::path& folder)
{
    fs::create_directories(folder);
    program_test::WriteBytes(folder / "t.obj", "mtllib t.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wood\nf 1/1 2/2 3/3 4/4\n");
    program_test::WriteBytes(folder / "t.mtl", "newmtl wood\nKd 1 0 0\nmap_Kd pic.png\n");
    program_test::WriteBytes(folder / "pic.png", "picture");
}

// The text of the document's one "init_from".
std::string PictureReference(const fs::path& document)
{
    const std::string text = test_support::ReadFileBytes(document);
    const std::size_t start = text.find("<init_from>");
    const std::size_t end = text.find("</init_from>");
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return text.substr(start + 11, end - start - 11);
}

// The picture file the toolkit's dump of the document names, read from
// the folder given, and the lines the reader said.
struct ReadPicture {
    std::string file;
    std::vector<std::string> said;
};

ReadPicture PictureRead(const fs::path& from, const fs::path& document)
{
    ReadPicture read;
    const ProgramRun run =
        program_test::RunProgram(from, ZEVIMPORT_BINARY, "--dump " + program_test::Quoted(document));
    for (const std::string& line : program_test::Lines(run.out)) {
        if (line.rfind("texture ", 0) == 0 && line.find(" file \"") != std::string::npos)
            read.file = peer_programs::QuotedTexts(line.substr(line.find(" file \"")))[0];
        if (line.rfind("notification ", 0) == 0)
            read.said.push_back(line);
    }
    if (run.exitCode != 0)
        read.said.push_back("exit " + std::to_string(run.exitCode) + ": " + run.err);
    return read;
}

TEST(ZevconvertColladaPictures, APictureIsNamedByItsAbsoluteFileAndFoundFromAnywhere)
{
    test_support::ScratchFolder scratch;
    const fs::path top = fs::canonical(scratch.Path());
    WriteTexturedSquare(top / "src");
    fs::create_directories(top / "elsewhere");
    const struct {
        const char* what;
        std::string input;
        std::string output;
    } cases[] = {
        {"a relative input", "src/t.obj", "out2/t.dae"},
        {"an absolute input", (top / "src/t.obj").string(), (top / "out3/t.dae").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = program_test::RunProgram(top, ZEVCONVERT_BINARY,
                                                        "--mkdir " + program_test::Quoted(c.input) + " " +
                                                            program_test::Quoted(c.output));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const fs::path document = fs::path(c.output).is_absolute() ? fs::path(c.output) : top / c.output;
        EXPECT_EQ(PictureReference(document), "file://" + (top / "src/pic.png").string());
        EXPECT_EQ(test_support::WrittenColladaProblems(document), "");
        // Read from the folder above, from the document's and from another.
        for (const fs::path& from : {top, document.parent_path(), top / "elsewhere"}) {
            const ReadPicture read = PictureRead(from, document);
            EXPECT_EQ(read.file, (top / "src/pic.png").string()) << from;
            EXPECT_EQ(read.said, std::vector<std::string>()) << from;
        }
        for (const char* program : {"assimp", "pycollada"}) {
            const peer_programs::Facts facts = peer_programs::FactsOfPeer(top / "elsewhere", program, document);
            EXPECT_EQ(facts.errors, std::vector<std::string>()) << program;
            EXPECT_EQ(facts.pictures.size(), 1u) << program;
            for (const auto& [named, found] : facts.pictures)
                EXPECT_TRUE(found) << program << ": " << named;
        }
    }
}

TEST(ZevconvertColladaPictures, ADocumentMovedWithItsPicturesFindsThemBesideIt)
{
    test_support::ScratchFolder scratch;
    const fs::path top = fs::canonical(scratch.Path());
    WriteTexturedSquare(top / "src");
    const ProgramRun run = program_test::RunProgram(top, ZEVCONVERT_BINARY, "--mkdir src/t.obj out/t.dae");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // To another machine: the document and its picture, the source gone.
    fs::create_directories(top / "moved");
    fs::copy_file(top / "out/t.dae", top / "moved/t.dae");
    fs::copy_file(top / "src/pic.png", top / "moved/pic.png");
    fs::remove_all(top / "src");
    const ReadPicture read = PictureRead(top, top / "moved/t.dae");
    EXPECT_EQ(read.file, (top / "moved/pic.png").string());
    const std::vector<std::string> said = {
        "notification \"Warning: Image \"wood-image\": the picture \"" + (top / "src/pic.png").string() +
        "\" is not there; the one of its name beside the document is taken: \"" + (top / "moved/pic.png").string() +
        "\"\""};
    EXPECT_EQ(read.said, said);
    // Another program finds it beside the document too.
    const peer_programs::Facts facts = peer_programs::FactsOfPeer(top, "assimp", top / "moved/t.dae");
    EXPECT_EQ(facts.errors, std::vector<std::string>());
}

// A document written before names its picture "file://" and a name
// relative to the folder the converter ran in: read as it was, from the
// document's folder, and, moved with its picture, found beside it.
TEST(ZevconvertColladaPictures, AReferenceWrittenBeforeReadsAsItDid)
{
    test_support::ScratchFolder scratch;
    const fs::path top = fs::canonical(scratch.Path());
    WriteTexturedSquare(top / "src");
    ASSERT_EQ(program_test::RunProgram(top, ZEVCONVERT_BINARY, "--mkdir src/t.obj out/t.dae").exitCode, 0);
    std::string text = test_support::ReadFileBytes(top / "out/t.dae");
    const std::string absolute = "file://" + (top / "src/pic.png").string();
    text.replace(text.find(absolute), absolute.size(), "file://src/pic.png");
    program_test::WriteBytes(top / "out/t.dae", text);
    // Nothing at out/src/pic.png: the picture beside the document is taken.
    program_test::WriteBytes(top / "out/pic.png", "picture");
    ReadPicture read = PictureRead(top, top / "out/t.dae");
    EXPECT_EQ(read.file, (top / "out/pic.png").string());
    EXPECT_EQ(read.said.size(), 1u);
    // Where the reference names it, it is taken from there, unsaid.
    fs::create_directories(top / "out/src");
    program_test::WriteBytes(top / "out/src/pic.png", "picture");
    read = PictureRead(top, top / "out/t.dae");
    EXPECT_EQ(read.file, (top / "out/src/pic.png").string());
    EXPECT_EQ(read.said, std::vector<std::string>());
}

}  // namespace
