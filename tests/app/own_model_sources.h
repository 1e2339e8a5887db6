#pragma once
// A player's own textured model on the README's road into the game: an OBJ
// file with its MTL library and picture in a folder of the player's,
// converted by the built zevconvert into a repository's data/Assets/Models,
// and a game folder made from that data folder as scripts/run.sh makes it.

#include <filesystem>
#include <string>

namespace own_model {

// The small picture the tests draw: 6x5, told apart from every shipped
// texture by its size.
std::filesystem::path TestPicture();

std::string ReadBytes(const std::filesystem::path& file);

// <folder>/<name>.obj, a textured quad, and <name>.mtl naming `picture` as
// its diffuse map; the picture itself is put there when `withPicture`.
void WriteTexturedObj(const std::filesystem::path& folder, const std::string& name, const std::string& picture,
                      bool withPicture = true);

// Runs zevconvert with `arguments` in `workingFolder`, as a player types it;
// its exit code.
int Zevconvert(const std::filesystem::path& workingFolder, const std::string& arguments);

// The test data's real 3DS file of cubes spread over 12.7 m, with its
// picture, put in <gameFolder>/outside and converted by zevconvert in place
// of the shipped pickaxe: a large model of one's own where the world lays
// the pickaxe. zevconvert's exit code.
int ConvertLargeCubesAsPickaxe(const std::filesystem::path& gameFolder);

// An ASCII .zev as zevconvert wrote it before it kept absolute names: every
// quoted `absolute` name replaced by `relative`.
void AsWrittenBefore(const std::filesystem::path& zev, const std::string& absolute, const std::string& relative);

// scripts/game-folder.sh <data> <gameFolder>; its exit code.
int MakeGameFolder(const std::filesystem::path& data, const std::filesystem::path& gameFolder);

}  // namespace own_model
