// Embedded files on reading: the "Embedding" section (files into the media
// folder, consumers pointed at them), a container's template files, and
// names from the file that must not write outside the media folder.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/model/zev_container.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One embedded file as the tests want it written: its stored name, its bytes and the properties
// that should point to it. EmbeddingSection turns a list of these into the "Embedding" section,
// and the Craft helpers wrap that in a whole file. ReadScene then extracts into a media folder
// beside the file, named after it with ".fbm". The tests compare the bytes and the listing of that
// folder and the URLs in the "Maps" property with what was asked for. Most of them also look
// outside the folder, or at what a failed read leaves behind.
struct Zev7EmbeddedFileEntry {
    std::string storedName;
    // Absent content: no "Content" field; short: fewer bytes than announced.
    bool hasContent = true;
    // May hold zero bytes inside, so it is written by size and never as a C string.
    std::string bytes;
    bool shortContent = false;
    // {id, property path, URL index}
    struct Consumer {
        // The id of a record in "Objects". The index counts the URLs of the property from 0, in a
        // list separated by "|".
        int64_t id;
        std::string property;
        int index;
    };
    std::vector<Consumer> consumers;
};

class Zev7EmbeddingTest : public Zev7CraftedFileTest {
protected:
    // The value comes as the fifth string, after the four that describe the property.
    static void StringProperty(ZevStreamFieldFile& file, const char* name, const char* value)
    {
        file.FieldWriteBegin("P");
        for (const char* text : {name, "KString", "", "U"})
            file.FieldWriteString(text);
        file.FieldWriteString(value);
        file.FieldWriteEnd();
    }

    static void EmbeddingSection(ZevStreamFieldFile& file, const std::vector<Zev7EmbeddedFileEntry>& files)
    {
        Block(file, "Embedding", [&] {
            for (const Zev7EmbeddedFileEntry& entry : files) {
                Block(file, "File", [&] {
                    file.FieldWriteNamedString("Filename", entry.storedName.c_str());
                    if (entry.hasContent) {
                        file.FieldWriteBegin("Content");
                        // The announced size precedes the data. A short entry announces 90 bytes
                        // more than follow: "0123456789" has 10 bytes and is announced as 100, so
                        // the decoder runs out of data.
                        file.FieldWriteInt(static_cast<int>(entry.bytes.size()) + (entry.shortContent ? 90 : 0));
                        file.FieldWriteBlockBegin();
                        file.FieldWriteBegin("BinaryData");
                        file.FieldWriteRawData(entry.bytes.data(), static_cast<int>(entry.bytes.size()));
                        file.FieldWriteEnd();
                        file.FieldWriteBlockEnd();
                        file.FieldWriteEnd();
                    }
                    // This leaves only the function that fills the current "File" block. The block
                    // is still closed and the loop goes on with the next entry, so a file without
                    // consumers simply has no "Consumers" field.
                    if (entry.consumers.empty())
                        return;
                    Block(file, "Consumers", [&] {
                        for (const auto& consumer : entry.consumers) {
                            file.FieldWriteBegin("Consumer");
                            file.FieldWriteInt64(consumer.id);
                            file.FieldWriteString(consumer.property.c_str());
                            file.FieldWriteInt(consumer.index);
                            file.FieldWriteEnd();
                        }
                    });
                });
            }
        });
    }

    // A scene with one null node (id 10) whose "Maps" property lists URLs,
    // and the embedding section.
    std::string CraftEmbedding(const char* name, const std::vector<Zev7EmbeddedFileEntry>& files,
                               const char* maps = "old/wood.png|old/0000/wood.png|keep.png")
    {
        return Craft(name, [&](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, {"Model"});
            Block(file, "Objects", [&] {
                RecordWith(file, "Model", 10, "Model::holder", "Null", [&] {
                    Block(file, "Properties70", [&] { StringProperty(file, "Maps", maps); });
                });
            });
            // Puts the holder under the root. MapsOf takes the first child of the root, so without
            // this connection it would not find the property.
            Block(file, "Connections", [&] { Connection(file, "OO", {10, 0}); });
            EmbeddingSection(file, files);
        });
    }

    ZevIOSettings* ExtractionSettings(bool extract)
    {
        // The option is set explicitly, so a test can turn extraction off or on regardless of the
        // default.
        return SettingsWith("Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", extract);
    }

    static std::string MapsOf(ZevScene* read)
    {
        // An empty tree gives a readable text instead of a null dereference, and the failed
        // comparison then shows what went wrong.
        ZevNode* holder = read->GetRootNode()->GetChildCount() > 0 ? read->GetRootNode()->GetChild(0) : nullptr;
        return holder ? holder->FindProperty("Maps").Get<ZevString>().Buffer() : std::string("(no holder)");
    }

    // Every file and folder below the folder, relative to it.
    static std::vector<std::string> ListBelow(const fs::path& folder)
    {
        std::vector<std::string> names;
        // With the error code a folder that does not exist gives an empty list and no exception.
        // An empty result therefore means "nothing there" and does not prove that the folder
        // exists.
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            names.push_back(fs::relative(it->path(), folder).generic_string());
        // Directory iteration has no fixed order, so the names are sorted before tests compare
        // them with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Zev7EmbeddingTest, FilesLandInTheMediaFolderAndConsumersNameThem)
{
    // The media folder must bear the base name of the zev file, "embedded" here, or the prepared
    // "stale" file would not be the one the read meets.
    const fs::path media = scratch / "embedded.fbm";
    fs::create_directories(media);
    // An existing target is replaced by the file's bytes.
    std::ofstream(media / "wood.png", std::ios::binary) << "stale";
    // The first file also lists a consumer with an unknown id (99) and one with an unknown
    // property ("Nothing"); both must be ignored without harm to the valid one. The second file's
    // bytes contain a zero, so its length is given explicitly: a string built from the bare
    // literal would end after "sec".
    const std::string path = CraftEmbedding(
        "embedded.zev", {
                            {"wood.png", true, "first", false, {{10, "Maps", 0}, {99, "Maps", 0}, {10, "Nothing", 0}}},
                            {"0000/wood.png", true, std::string("sec\0nd", 6), false, {{10, "Maps", 1}}},
                            // No bytes: nothing written, the URL still named.
                            {"later.png", false, "", false, {{10, "Maps", 2}}},
                        });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(test_support::ReadFileBytes(media / "wood.png"), "first");
    EXPECT_EQ(test_support::ReadFileBytes(media / "0000" / "wood.png"), std::string("sec\0nd", 6));
    EXPECT_FALSE(fs::exists(media / "later.png"));
    // The full listing also rules out extras, such as a temporary file left over from writing.
    EXPECT_EQ(ListBelow(media), (std::vector<std::string>{"0000", "0000/wood.png", "wood.png"}));
    // Each index is replaced on its own: 0 turns "old/wood.png" into "wood.png", 1 turns
    // "old/0000/wood.png" into "0000/wood.png", and 2 turns "keep.png" into "later.png". The new
    // values are the stored names, relative to the media folder.
    EXPECT_EQ(MapsOf(read), "wood.png|0000/wood.png|later.png");
    ZevDocumentInfo* info = read->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    // Appending an empty part gives the path a trailing separator. Path comparison takes that into
    // account, so the stored URL has to end with one too.
    EXPECT_EQ(fs::path(info->DocumentEmbeddedUrl.Get().Buffer()), media / "");
    read->Destroy();
}

// A data error of an object lets the read go on; the embedded files are
// still extracted and the read succeeds with the object's message.
TEST_F(Zev7EmbeddingTest, AnEarlierDataErrorDoesNotStopTheExtraction)
{
    const std::string path = Craft("noisy.zev", [&](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Geometry"});
        Block(file, "Objects", [&] {
            RecordWith(file, "Geometry", 40, "Geometry::shape", "Nurb", [&] {
                // The surface is described as 2 by 3 control points, which is six, but "Points"
                // holds only five numbers. That is too few even at one number per point, so the
                // geometry reports a data error.
                file.FieldWriteNamedInt("NurbVersion", 200);
                for (const char* field : {"NurbOrder", "Dimensions"}) {
                    file.FieldWriteBegin(field);
                    file.FieldWriteInt(2);
                    // The first letter tells the two fields apart: "NurbOrder" gets 2 and 2,
                    // "Dimensions" gets 2 and 3.
                    file.FieldWriteInt(field[0] == 'N' ? 2 : 3);
                    file.FieldWriteEnd();
                }
                Doubles(file, "Points", std::vector<double>(5, 1.0));
            });
        });
        EmbeddingSection(file, {{"wood.png", true, "bytes", false, {}}});
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The read returns a scene and still leaves the message of the geometry in the status. The
    // extraction that follows must neither be stopped by that status nor wipe it.
    EXPECT_STREQ(lastStatus.GetErrorText(), "Control point definition error (wrong number of data)");
    EXPECT_EQ(test_support::ReadFileBytes(scratch / "noisy.fbm" / "wood.png"), "bytes");
    read->Destroy();
}

TEST_F(Zev7EmbeddingTest, ExtractionOffReadsNothingAndMakesNoMediaFolder)
{
    const std::string path = CraftEmbedding("quiet.zev", {{"wood.png", true, "bytes", false, {{10, "Maps", 0}}}});
    // With extraction off the folder must not even be created, and the URLs stay as the file has
    // them, although the consumer list names one of them.
    ZevScene* read = ReadScene(path, "read", ExtractionSettings(false));
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_FALSE(fs::exists(scratch / "quiet.fbm"));
    EXPECT_EQ(MapsOf(read), "old/wood.png|old/0000/wood.png|keep.png");
    read->Destroy();
}

// Names that climb out, are absolute or name a drive write nothing and
// leave their consumers alone; the read goes on.
TEST_F(Zev7EmbeddingTest, NamesLeavingTheMediaFolderWriteNothing)
{
    const fs::path outside = scratch / "outside" / "x.png";
    // The media folder is "climb.fbm" in the scratch folder, so "../x.png" and "a/../../x.png"
    // would both land at "x.png" in the scratch folder. The backslash form must be refused on
    // every platform. "a/./x.png" would stay inside, but a "." part is refused as well, and so is
    // an empty name.
    const std::vector<std::string> names = {
        "../x.png", "a/../../x.png", "..\\x.png", outside.string(), "C:x.png", "/x.png", "", "a/./x.png",
    };
    std::vector<Zev7EmbeddedFileEntry> files;
    for (const std::string& name : names)
        files.push_back({name, true, "evil", false, {{10, "Maps", 0}}});
    // This valid entry comes last, so its presence shows that the refused ones before it did not
    // end the section.
    files.push_back({"fine.png", true, "good", false, {}});
    const std::string path = CraftEmbedding("climb.zev", files);
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(ListBelow(scratch / "climb.fbm"), std::vector<std::string>{"fine.png"});
    EXPECT_FALSE(fs::exists(scratch / "x.png"));
    EXPECT_FALSE(fs::exists(outside));
    // A refused name must not leave folders behind either: the check comes before "a" would be
    // created.
    EXPECT_FALSE(fs::exists(scratch / "climb.fbm" / "a"));
    // All the refused entries name index 0 of "Maps", so one that slipped through would show as a
    // changed first URL.
    EXPECT_EQ(MapsOf(read), "old/wood.png|old/0000/wood.png|keep.png");
    read->Destroy();
}

// A link planted inside the media folder is not followed: a folder link on
// the way stops the write (the read fails with the writing error), a link
// at the name itself is replaced.
TEST_F(Zev7EmbeddingTest, LinksInsideTheMediaFolderAreNotFollowed)
{
    const fs::path media = scratch / "linked.fbm";
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(media);
    fs::create_directories(elsewhere);
    // With this link in place, a write to "0000/wood.png" that followed it would end up in
    // "elsewhere".
    fs::create_directory_symlink(elsewhere, media / "0000");
    // The link points to a file that does not exist. Opening it for writing in the ordinary way
    // would create "target.png" in the other folder, which the empty listing would expose.
    fs::create_symlink(elsewhere / "target.png", media / "wood.png");
    std::string path = CraftEmbedding("linked.zev", {{"0000/wood.png", true, "through", false, {}}});
    EXPECT_EQ(ReadScene(path), nullptr);
    EXPECT_STREQ(lastStatus.GetErrorText(), "line 44: Error decoding binary data chunk. Cannot write data.");
    EXPECT_TRUE(ListBelow(elsewhere).empty());

    // The folder link is still there, but this file's name does not pass through it, so only the
    // link at "wood.png" itself matters now.
    path = CraftEmbedding("linked.zev", {{"wood.png", true, "replaced", false, {}}});
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_TRUE(ListBelow(elsewhere).empty());
    // The name must now be a regular file. Checking the bytes alone would not do, as reading goes
    // through a link.
    EXPECT_FALSE(fs::is_symlink(media / "wood.png"));
    EXPECT_EQ(test_support::ReadFileBytes(media / "wood.png"), "replaced");
    read->Destroy();
}

// A short "Content" fails the read with the decoder's message; the target
// keeps what it held, and only what this read made is removed.
TEST_F(Zev7EmbeddingTest, AFailedDecodeKeepsTheExistingFile)
{
    // The two cases cover both sides of cleaning up: a target that was there before and must
    // survive, and a target whose folders the read has to make itself.
    struct Case {
        const char* storedName;
        bool existing;
    };
    for (const Case& c : {Case{"wood.png", true}, Case{"fresh/deep/new.png", false}}) {
        SCOPED_TRACE(c.storedName);
        const fs::path media = scratch / "broken.fbm";
        // Both cases use the same media folder, so it is emptied before each one.
        fs::remove_all(media);
        fs::create_directories(media);
        if (c.existing)
            std::ofstream(media / c.storedName, std::ios::binary) << "precious";
        const std::string path = CraftEmbedding("broken.zev", {{c.storedName, true, "0123456789", true, {}}});
        EXPECT_EQ(ReadScene(path), nullptr);
        EXPECT_STREQ(lastStatus.GetErrorText(),
                     "line 44: Error decoding binary data chunk. The file may be corrupted.");
        // In the second case "fresh" and "fresh/deep" must be gone again along with the partial
        // file. In the first the old file is all that remains, with no temporary file beside it.
        EXPECT_EQ(ListBelow(media), c.existing ? std::vector<std::string>{"wood.png"} : std::vector<std::string>{});
        if (c.existing) {
            EXPECT_EQ(test_support::ReadFileBytes(media / "wood.png"), "precious");
        }
    }
}

// A record's "Content" is extracted beside its target and renamed over it:
// a link at the name is replaced, and content without bytes leaves what
// the target held.
TEST_F(Zev7EmbeddingTest, RecordContentReplacesItsTargetOnlyWhenWhole)
{
    const fs::path media = scratch / "clips.fbm";
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(media);
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere / "aim.png", media / "linked.png");
    std::ofstream(media / "kept.png", std::ios::binary) << "precious";
    const auto video = [](ZevStreamFieldFile& file, int64_t id, const char* name, const char* source,
                          const std::string& bytes) {
        // Here the bytes stand directly in the record's "Content" field, without the size and the
        // nested "BinaryData" block that the "Embedding" section uses.
        RecordWith(file, "Video", id, name, "Clip", [&] {
            Block(file, "Properties70", [&] {
                file.FieldWriteBegin("P");
                for (const char* text : {"Path", "KString", "XRefUrl", ""})
                    file.FieldWriteString(text);
                file.FieldWriteString(source);
                file.FieldWriteEnd();
            });
            file.FieldWriteBegin("Content");
            // With no bytes the field is still written, only without a value, which is different
            // from a record that has no "Content" at all.
            if (!bytes.empty())
                file.FieldWriteRawData(bytes.data(), static_cast<int>(bytes.size()));
            file.FieldWriteEnd();
        });
    };
    const std::string path = Craft("clips.zev", [&](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Video"});
        Block(file, "Objects", [&] {
            // The source paths point to a folder that is not there. Only their last part counts:
            // it names the target in the media folder, where a link waits for one video and an
            // existing file for the other.
            video(file, 30, "Video::linked", "/gone/linked.png", "fresh");
            video(file, 31, "Video::kept", "/gone/kept.png", "");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_TRUE(ListBelow(elsewhere).empty());
    EXPECT_FALSE(fs::is_symlink(media / "linked.png"));
    EXPECT_EQ(test_support::ReadFileBytes(media / "linked.png"), "fresh");
    EXPECT_EQ(test_support::ReadFileBytes(media / "kept.png"), "precious");
    // Extraction goes to a file beside the target first, so the listing also checks that no such
    // file remains, for the replaced target as well as for the one left alone.
    EXPECT_EQ(ListBelow(media), (std::vector<std::string>{"kept.png", "linked.png"}));
    read->Destroy();
}

// Adds container records to the embedding helpers. A container names its template in a property
// and carries the template files as "Content" fields, which these tests expect to find below
// "templates" in the media folder.
class Zev7ContainerTemplateTest : public Zev7EmbeddingTest {
protected:
    // Builds a minimal template file that extends the given templates in order. Names go in
    // unescaped, so they must not contain characters that are special in XML. An empty list gives
    // a template that extends nothing.
    static std::string TemplateExtending(const std::vector<std::string>& extended)
    {
        std::string xml = "<templates><template name=\"t\">";
        for (const std::string& name : extended)
            xml += "<extends template=\"" + name + "\"/>";
        return xml + "</template></templates>";
    }

    // A container record with its template name and "Content" fields.
    std::string CraftContainer(const char* name, const char* templateName, const std::vector<std::string>& contents)
    {
        return Craft(name, [&](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, {"Container"});
            Block(file, "Objects", [&] {
                RecordWith(file, "Container", 20, "Container::box", "", [&] {
                    file.FieldWriteNamedInt("Version", 100);
                    Block(file, "Properties70", [&] { StringProperty(file, "templateName", templateName); });
                    // Order matters here: the first "Content" is the container's own template, and
                    // the ones after it belong to the templates it extends, in the order they are
                    // listed there.
                    for (const std::string& content : contents) {
                        file.FieldWriteBegin("Content");
                        file.FieldWriteRawData(content.data(), static_cast<int>(content.size()));
                        file.FieldWriteEnd();
                    }
                });
            });
        });
    }

    ZevContainer* ContainerOf(ZevScene* read) { return ZevContainer::Cast(FindIn(read, "box")); }
};

TEST_F(Zev7ContainerTemplateTest, TemplatesAndWhatTheyExtendLandInTheirTemplateFolders)
{
    // The dots in a template name separate folders, and the last part is the file name: "a.b.c" is
    // stored as "a/b/c.template" and "e" as "e.template". The two extended names match the second
    // and third contents, which differ slightly so that a swap would show.
    const std::string main = TemplateExtending({"a.x.d", "e"});
    const std::string path = CraftContainer("boxes.zev", "a.b.c", {main, "<templates/>", "<templates></templates>"});
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const fs::path templates = scratch / "boxes.fbm" / "templates";
    EXPECT_EQ(test_support::ReadFileBytes(templates / "a" / "b" / "c.template"), main);
    EXPECT_EQ(test_support::ReadFileBytes(templates / "a" / "x" / "d.template"), "<templates/>");
    EXPECT_EQ(test_support::ReadFileBytes(templates / "e.template"), "<templates></templates>");
    ZevContainer* container = ContainerOf(read);
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->GetTemplate(), nullptr);
    EXPECT_EQ(fs::path(container->GetTemplate()->ContainerTemplatePath.Get().Buffer()),
              templates / "a" / "b" / "c.template");
    ASSERT_EQ(container->GetTemplate()->GetExtendsCount(), 2);
    // The extended templates are indexed from 0 in the order of the main file, so 1 is "e".
    EXPECT_EQ(fs::path(container->GetTemplate()->GetExtendsPath(1)), templates / "e.template");
    read->Destroy();
}

TEST_F(Zev7ContainerTemplateTest, TemplateNamesThatLeaveTheFolderWriteNothing)
{
    // The names try parent folders with slashes and backslashes, a bare "..", and an empty part
    // between two dots. The extended names in the content try the same, so both sources of names
    // are covered.
    for (const char* name : {"a/../../../x", "..", "a..c", "a.b/../../x.c", "a.\\..\\..\\x.c"}) {
        SCOPED_TRACE(name);
        const fs::path media = scratch / "unsafe.fbm";
        fs::remove_all(media);
        const std::string path = CraftContainer("unsafe.zev", name, {TemplateExtending({"..", "../../y"})});
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        // The whole scratch folder is searched, not just the media folder, because a name that
        // climbs out would leave its file somewhere above it.
        for (const std::string& entry : ListBelow(scratch.Path()))
            EXPECT_EQ(entry.find(".template"), std::string::npos) << entry;
        read->Destroy();
    }
    // A link on the way to the template folder stops it too.
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(scratch / "linked.fbm" / "templates");
    // For "a.b.c" the way leads through "templates/a", which is a link here. Following it would
    // create "b/c.template" in "elsewhere". Unlike a linked folder in the "Embedding" section,
    // this does not fail the read.
    fs::create_directory_symlink(elsewhere, scratch / "linked.fbm" / "templates" / "a");
    const std::string path = CraftContainer("linked.zev", "a.b.c", {TemplateExtending({})});
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_TRUE(ListBelow(elsewhere).empty());
    read->Destroy();
}

// Two videos whose files share a name: the second copy goes to "1/".
TEST_F(Zev7ContainerTemplateTest, VideosOfOneFileNameGetTheirOwnCopies)
{
    const fs::path one = scratch / "src" / "one" / "clip.png";
    const fs::path two = scratch / "src" / "two" / "clip.png";
    fs::create_directories(one.parent_path());
    fs::create_directories(two.parent_path());
    std::ofstream(one, std::ios::binary) << "first clip";
    std::ofstream(two, std::ios::binary) << "second clip";
    // Both videos are called "clip.png" but have different contents, so a copy that overwrote the
    // other would be noticed.
    ZevVideo::Create(scene, "first")->SetFileName(one.string().c_str());
    ZevVideo::Create(scene, "second")->SetFileName(two.string().c_str());
    ZevIOSettings* settings = ExtractionSettings(true);
    // This file is written by the exporter and not by hand, so embedding has to be switched on for
    // the media to be carried in it at all.
    Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|EMBEDDED", true);
    fs::create_directories(scratch / "out");
    // Writing into its own "out" folder keeps the extracted copies apart from the sources, so the
    // paths checked below cannot be those of the original files.
    const std::string path = (scratch / "out" / "videos.zev").string();
    // An empty string means the write succeeded; anything else is shown by the failing assertion.
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 1, settings), "");
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const fs::path media = scratch / "out" / "videos.fbm";
    auto* first = ZevVideo::Cast(FindIn(read, "first"));
    auto* second = ZevVideo::Cast(FindIn(read, "second"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fs::path(first->GetFileName().Buffer()), media / "clip.png");
    // The first video keeps the plain name. The second finds it taken and moves to the folder "1",
    // and its file name must follow the copy there.
    EXPECT_EQ(fs::path(second->GetFileName().Buffer()), media / "1" / "clip.png");
    EXPECT_EQ(test_support::ReadFileBytes(media / "1" / "clip.png"), "second clip");
    read->Destroy();
}

} // namespace
