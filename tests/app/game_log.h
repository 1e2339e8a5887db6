#pragma once
// What the end-to-end tests read from the built game's printed lines and
// where they keep what a run leaves.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The file's bytes; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);

// How often `mark` stands in `text`.
size_t CountOf(const std::string& text, const std::string& mark);

// The bytes of the files below `folder`.
std::uintmax_t FolderBytes(const std::filesystem::path& folder);

// The number on the last whole line of the game's frame log (GAME_FRAME_LOG):
// the frames it has finished; 0 before the first.
std::uint64_t FramesFinished(const std::filesystem::path& frameLog);

// `folder` made anew, empty.
std::filesystem::path FreshFolder(const std::filesystem::path& folder);
