#include "app/paths_in_game_folder.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Characters that continue a file name: "/a/home" is not inside "/a/home2".
bool ContinuesName(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-' || c == '~' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The ways a message may spell the folder: as given, made absolute, and
// with its links resolved. Longest first, so no spelling is cut by a
// shorter one inside it.
std::vector<std::string> SpellingsOf(const fs::path& folder) {
  std::error_code error;
  const fs::path given = folder.empty() ? fs::current_path(error) : folder;
  std::vector<std::string> spellings;
  const fs::path absolute = fs::absolute(given, error).lexically_normal();
  if (!error) spellings.push_back(WithoutTrailingSeparators(absolute.string()));
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  if (!error) spellings.push_back(WithoutTrailingSeparators(resolved.string()));
  // The file-system root is inside every path: nothing to take off.
  std::erase_if(spellings, [](const std::string& spelling) { return spelling.size() <= 1; });
  std::sort(spellings.begin(), spellings.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  return spellings;
}

}  // namespace

std::string PathsInGameFolder(std::string text, const fs::path& gameFolder) {
  for (const std::string& spelling : SpellingsOf(gameFolder)) {
    std::size_t at = 0;
    while ((at = text.find(spelling, at)) != std::string::npos) {
      const std::size_t end = at + spelling.size();
      const bool startsPath = at == 0 || (text[at - 1] != '/' && !ContinuesName(text[at - 1]));
      if (!startsPath || (end < text.size() && ContinuesName(text[end]))) {
        ++at;
        continue;
      }
      if (end < text.size() && text[end] == '/') {
        text.erase(at, spelling.size() + 1);
      } else {
        const std::string name = "the game's folder";
        text.replace(at, spelling.size(), name);
        at += name.size();
      }
    }
  }
  return text;
}
