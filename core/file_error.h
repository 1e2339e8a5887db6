#pragma once

#include <string>

// errno as text, for messages about files.
std::string DescribeFileError(int error);

// What the player can do about a change of a file in `folder` (as the
// player names it, "the Saves folder") that the disk refused with the
// error: "free some space", "let the Saves folder be written" or "see to
// the disk".
std::string FileErrorRemedy(int error, const std::string& folder);
