#pragma once

#include <filesystem>
#include <string_view>

namespace fuzz {

// A folder of this process's own under the temporary folder, emptied on
// every call, for readers that take a path. Removed when the process ends.
std::filesystem::path FreshScratchFolder();

// Writes the bytes to the file (creating or replacing it).
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace fuzz
