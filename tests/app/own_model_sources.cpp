/*
 * Prepares model files and game folders for tests by running the real converter and folder script
 * through the shell. Helpers that start a program hand back its exit code, 0 for success, and
 * leave judging it to the caller; the rest write or read files directly.
 */
#include "tests/app/own_model_sources.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace own_model {

namespace {

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

int ExitCodeOf(const std::string& command) {
  // system gives a wait status, not the exit code: on Linux exit code 3 arrives as 768. A shell
  // ended by a signal yields -1, which no exit code equals.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string ReadBytes(const fs::path& file) {
  std::ostringstream bytes;
  // A file that cannot be opened reads as an empty string.
  bytes << std::ifstream(file, std::ios::binary).rdbuf();
  return bytes.str();
}

fs::path TestPicture() { return fs::path(PROJECT_DATA_DIR) / "../tests/data/converter/bark.jpg"; }

void WriteTexturedObj(const fs::path& folder, const std::string& name, const std::string& picture,
                      bool withPicture) {
  fs::create_directories(folder);
  // The corners run 1, 4, 3, 2 so that the quad's front faces up, towards +y.
  std::ofstream(folder / (name + ".obj"))
      << "mtllib " << name << ".mtl\n"
      << "v -0.5 0 -0.5\nv 0.5 0 -0.5\nv 0.5 0 0.5\nv -0.5 0 0.5\n"
      << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      << "usemtl " << name << "\nf 1/1 4/4 3/3 2/2\n";
  std::ofstream(folder / (name + ".mtl")) << "newmtl " << name << "\nKd 1 1 1\nmap_Kd " << picture << "\n";
  if (withPicture) fs::copy_file(TestPicture(), folder / picture, fs::copy_options::overwrite_existing);
}

int Zevconvert(const fs::path& workingFolder, const std::string& arguments) {
  // The arguments go to the shell unquoted, so callers quote their own paths; relative ones start
  // at the working folder.
  return ExitCodeOf("cd " + Quoted(workingFolder) + " && " + Quoted(ZEVCONVERT_BINARY) + " " + arguments +
                    " >/dev/null 2>&1");
}

int ConvertLargeCubesAsPickaxe(const fs::path& gameFolder) {
  fs::create_directories(gameFolder / "outside");
  const fs::path files = fs::path(TEST_SOURCE_DIR) / ".." / "data" / "models" / "3ds";
  for (const char* name : {"cube_hierarchy.3ds", "cube.png"}) {
    fs::copy_file(files / name, gameFolder / "outside" / name, fs::copy_options::overwrite_existing);
  }
  // Removed first, so a failed conversion cannot leave the former pickaxe in its place.
  fs::remove(gameFolder / "Assets" / "Models" / "pickaxe.zev");
  return Zevconvert(gameFolder, "outside/cube_hierarchy.3ds Assets/Models/pickaxe.zev");
}

void AsWrittenBefore(const fs::path& zev, const std::string& absolute, const std::string& relative) {
  std::string text = ReadBytes(zev);
  const std::string from = "\"" + absolute + "\"", to = "\"" + relative + "\"";
  // The quotes make only whole names match, and searching on past the replacement ends the loop
  // even when both names are equal.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  std::ofstream(zev, std::ios::binary | std::ios::trunc) << text;
}

int MakeGameFolder(const fs::path& data, const fs::path& gameFolder) {
  const fs::path script = fs::path(PROJECT_DATA_DIR) / "../scripts/game-folder.sh";
  return ExitCodeOf(Quoted(script) + " " + Quoted(data) + " " + Quoted(gameFolder) + " >/dev/null");
}

}  // namespace own_model
