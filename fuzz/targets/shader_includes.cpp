// Reads arbitrary bytes as shader files with "#include" directives and runs
// the shader dependency processor over a binding table naming the first:
// whatever the includes say, nothing outside the working folder is
// written, no file is written through a link, the sources stay as they
// were, the new "DescAbsoluteURL" lists only copies, and destruction leaves
// nothing of the processor's behind. The input holds three files separated
// by fuzz::kPartSeparator: src/main.fx, src/a.fxh and src/lib/b.fxh. Odd
// first bytes use a working folder of the caller's with links planted in
// it, even ones the processor's own folder under the temporary folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/processing/zev_processor_shader_dependency.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below the folder (links not followed) with the bytes of the
// regular files and the target of the links.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink())
      entries[name] = "link:" + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      entries[name] = ReadBytes(entry.path());
    else
      entries[name] = "folder";
  }
  return entries;
}

bool Below(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 && path.find("/../") == std::string::npos;
}

// Working folders of this process the processor made and left behind.
bool LeftoverWorkingFolder() {
  const std::string marker = "." + std::to_string(::getpid()) + ".";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zev.shader.temp.", 0) == 0 && name.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  const fs::path scratch = fuzz::FreshScratchFolder();
  fs::create_directories(scratch / "src/lib");
  fuzz::WriteFile(scratch / "src/main.fx", parts[0]);
  fuzz::WriteFile(scratch / "src/a.fxh", parts[1]);
  fuzz::WriteFile(scratch / "src/lib/b.fxh", parts[2]);
  fuzz::WriteFile(scratch / "victim.fxh", "victim");
  // Reachable by name from the includes, but never read or written through.
  fs::create_symlink(scratch / "victim.fxh", scratch / "src/link.fxh");

  const bool callersFolder = size > 0 && (data[0] & 1) != 0;
  const fs::path work = scratch / "work";
  if (callersFolder) {
    fs::create_directories(work);
    fs::create_symlink(scratch / "victim.fxh", work / "a.fxh");
    fs::create_symlink(scratch / "nowhere.fxh", work / "main.fx");
  }
  const std::map<std::string, std::string> before = Snapshot(scratch);

  ZevManager* manager = fuzz::SceneManager();
  const fuzz::InputObjects inputObjects;
  ZevBindingTable* table = ZevBindingTable::Create(manager, "fuzz");
  table->DescAbsoluteURL.Set(ZevString((scratch / "src/main.fx").c_str()));
  ZevProcessorShaderDependency* processor = ZevProcessorShaderDependency::Create(manager, "fuzz");
  if (callersFolder) processor->RootProcessPath.Set(ZevString((work.string() + "/").c_str()));
  const bool processed = processor->ApplyToObject(table);
  const std::string root = processor->RootProcessPath.Get().Buffer();
  fuzz::Check(!root.empty() && root.back() == '/', "the working folder is not a folder path: " + root);

  // Nothing outside the working folder changed or appeared.
  const std::map<std::string, std::string> after = Snapshot(scratch);
  for (const auto& [name, content] : before) {
    const auto found = after.find(name);
    fuzz::Check(found != after.end() && found->second == content, "a file outside the copies changed: " + name);
  }
  for (const auto& [name, content] : after) {
    if (before.count(name) == 0)
      fuzz::Check(callersFolder && Below(name, "work/"), "a file appeared outside the working folder: " + name);
  }
  // The new list names copies only.
  const std::string listed = table->DescAbsoluteURL.Get().Buffer();
  if (processed) {
    size_t start = 0;
    while (start <= listed.size()) {
      const size_t bar = listed.find('|', start);
      const std::string path = listed.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      fuzz::Check(Below(path, root) && fs::is_regular_file(fs::symlink_status(path)),
                  "the table lists something other than a copy: " + path);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  } else {
    fuzz::Check(listed == (scratch / "src/main.fx").string(), "a failed run changed the table");
  }

  processor->Destroy();
  table->Destroy();
  if (callersFolder) {
    // Only the planted links stay in the caller's folder.
    std::map<std::string, std::string> expected;
    for (const auto& [name, content] : before)
      if (Below(name, "work/")) expected[name] = content;
    std::map<std::string, std::string> left;
    for (const auto& [name, content] : Snapshot(scratch))
      if (Below(name, "work/")) left[name] = content;
    fuzz::Check(left == expected, "destruction left copies in the caller's folder or took its files");
  } else {
    fuzz::Check(!fs::exists(fs::symlink_status(root.substr(0, root.size() - 1))),
                "destruction left the working folder");
  }
  fuzz::Check(!LeftoverWorkingFolder(), "a working folder of this process is left in the temporary folder");
  return 0;
}
