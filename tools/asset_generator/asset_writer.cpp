#include "tools/asset_generator/asset_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace asset_generator {

void WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(temporary.string() + ": cannot create");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw std::runtime_error(temporary.string() + ": cannot write");
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error(file.string() + ": cannot replace");
  }
}

void WriteFileAtomically(const std::filesystem::path& file, const std::string& text) {
  WriteFileAtomically(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace asset_generator
