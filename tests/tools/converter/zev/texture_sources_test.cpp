// Where the converter finds the picture a model source names, what comes
// along into the asset folder, and what it says when it finds none: a
// source as zevconvert wrote it into a repository's data/Assets/Models (by
// its absolute name, or as an earlier zevconvert did, by relative names
// only), read from a game folder elsewhere made as a copy of data/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace fs = std::filesystem;

namespace texture_sources {

enum class Stored { kAbsolute, kRelativeOnly };
enum class Picture { kWhereItWas, kBesideTheSource, kNowhere };

struct Case {
  const char* name;
  Stored stored;
  const char* picture;  // its file name
  Picture lies;
  bool originKnown;  // the game folder says which folder it copies
  std::vector<std::string> textures;
  std::string note;  // a part of the one note; empty for none
};

TEST(TextureSources, APictureIsFoundWhereItWasWrittenOrBesideTheSourceAndOnlyAPictureComesAlong) {
  const Case cases[] = {
      {"absolute name", Stored::kAbsolute, "goodtex.jpg", Picture::kWhereItWas, false,
       {"Textures/m/goodtex.jpg"}, ""},
      {"relative names from where it was written", Stored::kRelativeOnly, "goodtex.jpg", Picture::kWhereItWas, true,
       {"Textures/m/goodtex.jpg"}, ""},
      {"relative names, the copy's origin unknown", Stored::kRelativeOnly, "goodtex.jpg", Picture::kWhereItWas, false,
       {}, "texture goodtex.jpg of m was not found at goodtex.jpg, ../../../../tk/f7/goodtex.jpg from "},
      {"beside the source", Stored::kRelativeOnly, "goodtex.jpg", Picture::kBesideTheSource, true,
       {"Models/goodtex.jpg"}, ""},
      {"gone", Stored::kAbsolute, "goodtex.jpg", Picture::kNowhere, true, {},
       "/goodtex.jpg: put it beside m.zev in data/Assets/Models/"},
      {"gone, by relative names", Stored::kRelativeOnly, "goodtex.jpg", Picture::kNowhere, true, {},
       "texture goodtex.jpg of m was not found at goodtex.jpg, ../../../../tk/f7/goodtex.jpg from "
       "data/Assets/Models/, "},
      // A file of the player's that is no picture never comes into the
      // game's folder, whatever a source names.
      {"no picture", Stored::kAbsolute, "id_rsa", Picture::kWhereItWas, true, {},
       "/tk/f7/id_rsa of m is no picture the game draws (JPEG, PNG, TGA, BMP or DDS) and is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch;
    const fs::path data = scratch / "repo/data";
    const fs::path own = scratch / "tk/f7";
    // Deeper than data/: the relative names lead nowhere from it.
    const fs::path game = scratch / "elsewhere/games/zerore";
    fs::create_directories(data / "Assets/Models");
    fs::create_directories(own);
    const fs::path picture = own / c.picture;
    std::ofstream(picture) << "picture bytes";
    const fs::path source = data / "Assets/Models/m.zev";
    ASSERT_TRUE(converter_test::WriteTexturedQuad(source.string(), "m", ZevDouble3(1, 1, 1), picture.string(), false));
    if (c.stored == Stored::kRelativeOnly) {
      // As written from inside the picture's folder.
      std::string text = test_support::ReadFileBytes(source);
      const std::string absolute = "\"" + picture.string() + "\"";
      for (std::size_t at = text.find(absolute); at != std::string::npos; at = text.find(absolute, at)) {
        text.replace(at, absolute.size(), "\"" + std::string(c.picture) + "\"");
      }
      std::ofstream(source, std::ios::binary | std::ios::trunc) << text;
    }
    if (c.lies == Picture::kBesideTheSource) fs::rename(picture, data / "Assets/Models" / c.picture);
    if (c.lies == Picture::kNowhere) fs::remove(picture);
    fs::create_directories(game);
    fs::copy(data, game, fs::copy_options::recursive);

    ZevModelConverter converter(game / "Assets");
    converter.SetDumpOutput({});
    if (c.originKnown) converter.SetSourceOrigin(game, data);
    const auto model = converter.ImportZev(game / "Assets/Models/m.zev", nullptr);
    ASSERT_TRUE(model);
    const std::vector<std::string> notes = converter.TakeConversionNotes("m");
    converter.WriteConvertedModel(*model, game / "Assets");

    EXPECT_EQ(model->GetMaterials().at("m")->textures, c.textures);
    for (const std::string& texture : c.textures) {
      EXPECT_EQ(test_support::ReadFileBytes(game / "Assets" / texture), "picture bytes") << texture;
    }
    if (c.textures.empty()) {
      EXPECT_FALSE(fs::exists(game / "Assets/Textures"));
    }
    if (c.note.empty()) {
      EXPECT_TRUE(notes.empty()) << notes.front();
    } else {
      ASSERT_EQ(notes.size(), 1u) << ::testing::PrintToString(notes);
      EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
      EXPECT_EQ(notes[0].find("; "), std::string::npos) << notes[0];
    }
  }
}

}  // namespace texture_sources
