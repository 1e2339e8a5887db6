#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Where the file of a texture a model source names may lie, and how a
// player reads each place.

// A model source's folder now and, when the source was copied there from
// another folder (a game folder made from the repository's data folder),
// the folder it was written in.
struct SourceFolders {
  std::string sourceName;         // the source's file name
  std::filesystem::path current;  // absolute
  std::string currentShown;       // as a player reads it
  std::filesystem::path written;  // absolute; empty when unknown or the same
  std::string writtenShown;
};

struct TexturePlace {
  std::filesystem::path path;  // absolute
  std::string shown;           // as a player reads it
};

// The places a texture is looked for, in order: its file name as the scene
// holds it (absolute in a file written now; a relative one is taken from the
// working folder, as the scene toolkit takes it), its relative name from the
// folder the source was written in, the same from the source's folder, and
// its own name beside the source. A place that repeats an earlier one is
// left out.
std::vector<TexturePlace> TexturePlaces(const std::string& fileName, const std::string& relativeName,
                                        const SourceFolders& source);

// The path below the folder ("Textures/bark.jpg"), lexically; empty when it
// is the folder itself or not below it.
std::string PathBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

// The path made absolute, with its links and "." and ".." resolved as far as
// it exists.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);

// The path as a player reads it: relative to the working folder when it lies
// inside it, under "~/" inside the home folder, else as it is.
std::string ShownPath(const std::filesystem::path& path);

// The last name of a path written with either separator.
std::string LastPathName(const std::string& fileName);

// Whether the file's name ends like a picture the game draws (JPEG, PNG,
// TGA, BMP or DDS, in any letter case): only such files are copied in from
// outside the asset folder, so that a model source never brings any other
// file of the player's into it.
bool HasDrawablePictureName(const std::filesystem::path& file);
