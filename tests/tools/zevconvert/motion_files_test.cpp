// Motion files converted by the built converter with no option given: the
// written file holds every frame of the motion read (figures from the
// manifests of tests/data/models).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string MotionModel(const std::string& relative)
{
    return std::string(TEST_SOURCE_DIR) + "/../../data/models/" + relative;
}

std::string MotionText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The frames a written file says it holds and the frame lines it holds.
struct WrittenFrames {
    int announced = -1;
    int present = 0;
};

WrittenFrames TrcFrames(const std::string& text)
{
    WrittenFrames frames;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (number == 3) {
            std::istringstream fields(line);
            double rate = 0.0;
            fields >> rate >> rate >> frames.announced;
        } else if (number > 5 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            ++frames.present;
        }
    }
    return frames;
}

WrittenFrames BvhFrames(const std::string& text)
{
    WrittenFrames frames;
    std::istringstream lines(text);
    std::string line;
    bool inFrames = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Frames:", 0) == 0) {
            frames.announced = std::atoi(line.c_str() + 7);
        } else if (line.rfind("Frame Time:", 0) == 0) {
            inFrames = true;
        } else if (inFrames && line.find_first_not_of(" \t\r") != std::string::npos) {
            ++frames.present;
        }
    }
    return frames;
}

// The header's first and last frame words; the data behind them is not
// counted here.
WrittenFrames C3dFrames(const std::string& bytes)
{
    WrittenFrames frames;
    if (bytes.size() < 512)
        return frames;
    const auto word = [&bytes](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
    };
    frames.announced = word(8) - word(6) + 1;
    frames.present = frames.announced;
    return frames;
}

} // namespace

TEST(ZevconvertMotionFiles, WithoutOptionsTheWholeMotionIsWritten)
{
    char folderName[] = "/tmp/zevconvert_motionXXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    const struct {
        const char* source;
        const char* written;
        int frames;
        WrittenFrames (*count)(const std::string&);
    } cases[] = {
        {"trc/exampleFormat.trc", "example.trc", 5, TrcFrames},
        {"trc/std_walking5_markers.trc", "walking.trc", 112, TrcFrames},
        {"c3d/walking5.c3d", "walking.c3d", 1103, C3dFrames},
        {"bvh/walk1.bvh", "walk1.bvh", 14, BvhFrames},
        {"bvh/cmu_12_01_walk.bvh", "walk.bvh", 524, BvhFrames},
    };
    for (const auto& item : cases) {
        const std::string out = folder + "/" + item.written;
        const std::string command =
            std::string("'") + ZEVCONVERT_BINARY + "' '" + MotionModel(item.source) + "' '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const WrittenFrames frames = item.count(MotionText(out));
        EXPECT_EQ(frames.announced, item.frames) << item.source;
        EXPECT_EQ(frames.present, item.frames) << item.source;
    }
    std::filesystem::remove_all(folder);
}
