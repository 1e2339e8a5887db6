#pragma once

// Every real file of the test data written by the converter to one format
// and read by the programs of other makers Debian installs (peer_facts.py:
// assimp, pycollada, ezdxf): what each reads must be what the toolkit's
// own dump of the source holds (zevimport --dump), but for what the writer
// says it left out ("not written: 5 joints, the animation"). A program
// missing is a failure: scripts/install-deps.sh installs them.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/written_collada_check.h"
#include "tests/tools/program_run.h"

namespace peer_programs {

namespace fs = std::filesystem;

const fs::path kRealModels = fs::path(TEST_SOURCE_DIR) / "../../data/models";
const fs::path kPeerFacts = fs::path(TEST_SOURCE_DIR) / "peer_facts.py";

// What a reader gives of a scene, as peer_facts.py counts it.
struct Facts {
    std::vector<std::string> errors;
    std::map<std::string, long long> counts;  // meshes, faces, vertices, materials, bones, channels
    std::map<std::string, bool> pictures;     // each picture file named: found
};

const char* const kCountedFacts[] = {"meshes", "faces", "vertices", "materials", "bones", "channels"};

// Distinct positions to a thousandth of their extent, as peer_facts.py
// counts them (Python rounds halves to even, as nearbyint does).
inline long long DistinctPositions(const std::vector<std::tuple<double, double, double>>& points)
{
    if (points.empty())
        return 0;
    double extent = 0.0;
    for (const auto& [x, y, z] : points)
        extent = std::max({extent, std::fabs(x), std::fabs(y), std::fabs(z)});
    const double grid = (extent > 0.0 ? extent : 1.0) * 1e-3;
    std::set<std::tuple<double, double, double>> cells;
    for (const auto& [x, y, z] : points)
        cells.insert({std::nearbyint(x / grid), std::nearbyint(y / grid), std::nearbyint(z / grid)});
    return static_cast<long long>(cells.size());
}

// The texts between quotes of a dump line, in order.
inline std::vector<std::string> QuotedTexts(const std::string& line)
{
    std::vector<std::string> texts;
    for (std::size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open)) {
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            break;
        texts.push_back(line.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return texts;
}

// The source's facts from the toolkit's dump, and the joints without a
// joint below them that are no end site ("<joint>_End"): a BVH gives each
// an end site, which a reader takes for a joint.
struct SourceFacts {
    Facts facts;
    long long leafJoints = 0;
};

inline SourceFacts FactsOfDump(const std::string& dump)
{
    SourceFacts source;
    Facts& facts = source.facts;
    for (const char* name : kCountedFacts)
        facts.counts[name] = 0;
    std::set<std::string> materials;
    std::vector<std::tuple<double, double, double>> points;
    std::vector<std::vector<int>> faces;
    const auto endMesh = [&] {
        long long triangles = 0;
        std::vector<std::tuple<double, double, double>> used;
        for (const std::vector<int>& face : faces) {
            triangles += std::max<long long>(static_cast<long long>(face.size()) - 2, 0);
            for (int corner : face) {
                if (corner >= 0 && corner < static_cast<int>(points.size()))
                    used.push_back(points[static_cast<size_t>(corner)]);
            }
        }
        if (triangles > 0) {
            ++facts.counts["meshes"];
            facts.counts["faces"] += triangles;
            facts.counts["vertices"] += DistinctPositions(used);
        }
        points.clear();
        faces.clear();
    };
    struct Joint {
        int depth;
        bool skeleton;
        std::string name;
    };
    std::vector<Joint> nodes;
    // Per driven object, whether a curve of it changes its value.
    std::map<std::string, bool> driven;
    std::string curveObject;
    std::vector<double> keys;
    const auto endCurve = [&] {
        bool varies = false;
        for (double key : keys)
            varies = varies || std::fabs(key - keys.front()) > 1e-5;
        if (!curveObject.empty())
            driven[curveObject] = driven[curveObject] || varies;
        curveObject.clear();
        keys.clear();
    };
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (line.rfind("node ", 0) == 0) {
            endMesh();
            int depth = 0;
            std::istringstream(line.substr(5)) >> depth;
            const std::vector<std::string> quoted = QuotedTexts(line);
            nodes.push_back({depth, line.find("\" attribute 3 ") != std::string::npos, quoted.empty() ? "" : quoted[0]});
        } else if (line.rfind("    v ", 0) == 0) {
            double x = 0, y = 0, z = 0;
            words >> x >> y >> z;
            points.push_back({x, y, z});
        } else if (line.rfind("    f", 0) == 0) {
            std::vector<int> face;
            for (int corner; words >> corner;)
                face.push_back(corner);
            faces.push_back(face);
        } else if (line.rfind("    polygon materials", 0) == 0) {
            for (const std::string& name : QuotedTexts(line))
                materials.insert(name);
        } else if (line.rfind("texture ", 0) == 0) {
            const std::size_t at = line.find(" file \"");
            if (at != std::string::npos) {
                const std::string file = QuotedTexts(line.substr(at))[0];
                facts.pictures[file] = fs::is_regular_file(file);
            }
        } else if (line.rfind("curve ", 0) == 0) {
            endMesh();
            endCurve();
            const std::size_t at = line.find(" drives \"");
            if (at != std::string::npos)
                curveObject = QuotedTexts(line.substr(at))[0];
        } else if (line.rfind("    key ", 0) == 0) {
            long long time = 0;
            double value = 0;
            std::istringstream(line.substr(8)) >> time >> value;
            keys.push_back(value);
        } else if (!line.empty() && line[0] != ' ') {
            endMesh();
            endCurve();
        }
    }
    endMesh();
    endCurve();
    facts.counts["materials"] = static_cast<long long>(materials.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].skeleton)
            continue;
        ++facts.counts["bones"];
        bool jointBelow = false;
        for (size_t j = i + 1; j < nodes.size() && nodes[j].depth > nodes[i].depth; ++j)
            jointBelow = jointBelow || (nodes[j].depth == nodes[i].depth + 1 && nodes[j].skeleton);
        // An end site as the readers name it: its joint's name and "_End".
        std::string parent;
        for (size_t j = i; j-- > 0 && parent.empty();) {
            if (nodes[j].depth == nodes[i].depth - 1)
                parent = nodes[j].name + "_End";
        }
        const bool endSite = !parent.empty() && nodes[i].name == parent;
        if (!jointBelow && !endSite)
            ++source.leafJoints;
    }
    for (const auto& [object, varies] : driven)
        facts.counts["channels"] += varies ? 1 : 0;
    return source;
}

// What peer_facts.py says a program reads of the file.
inline Facts FactsOfPeer(const fs::path& folder, const std::string& program, const fs::path& file)
{
    const program_test::ProgramRun run =
        program_test::RunProgram(folder, "/usr/bin/python3",
                                 program_test::Quoted(kPeerFacts) + " " + program + " " + program_test::Quoted(file));
    Facts facts;
    if (run.exitCode != 0) {
        facts.errors.push_back("peer_facts.py " + program + " failed (exit " + std::to_string(run.exitCode) +
                               "): " + run.err);
        return facts;
    }
    for (const std::string& line : program_test::Lines(run.out)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "error") {
            facts.errors.push_back(line.substr(6));
        } else if (name == "picture") {
            std::string found;
            words >> found;
            facts.pictures[line.substr(std::string("picture ").size() + found.size() + 1)] = found == "found";
        } else {
            long long value = 0;
            words >> value;
            facts.counts[name] = value;
        }
    }
    return facts;
}

// What the writer said it left out: counts per item of its "not written:"
// line ("5 joints" under "joints", "the animation" as 1), and whether a
// take was left out ("wrote take "bend"; left out "turn"").
struct LeftOut {
    std::map<std::string, long long> items;
    bool takes = false;
    // Pictures the converter took from a file of their name in another
    // letter case, as it said.
    std::set<std::string> takenInOtherCase;
};

inline LeftOut LeftOutOf(const program_test::ProgramRun& run, const std::string& output)
{
    LeftOut leftOut;
    const std::string lead = "zevconvert: " + output + ": ";
    for (const std::string& line : program_test::Lines(run.err)) {
        const std::size_t casePart = line.find("; using ");
        if (line.find("texture file not found: ") != std::string::npos && casePart != std::string::npos) {
            const std::size_t end = line.find(", the same name in another letter case");
            leftOut.takenInOtherCase.insert(line.substr(casePart + 8, end - casePart - 8));
        }
        if (line.rfind(lead, 0) != 0)
            continue;
        const std::string said = line.substr(lead.size());
        if (said.rfind("wrote take ", 0) == 0 && said.find("; left out ") != std::string::npos)
            leftOut.takes = true;
        if (said.rfind("not written: ", 0) != 0)
            continue;
        std::string list = said.substr(13);
        list = list.substr(0, list.rfind(" ("));
        std::istringstream items(list);
        for (std::string item; std::getline(items, item, ',');) {
            item.erase(0, item.find_first_not_of(' '));
            long long count = 1;
            std::string what = item;
            if (!item.empty() && std::isdigit(static_cast<unsigned char>(item[0]))) {
                std::istringstream(item) >> count;
                what = item.substr(item.find(' ') + 1);
            } else if (item.rfind("the ", 0) == 0) {
                what = item.substr(4);
            }
            leftOut.items[what] += count;
        }
    }
    return leftOut;
}

inline long long LeftOutCount(const LeftOut& leftOut, std::initializer_list<const char*> names)
{
    long long count = 0;
    for (const char* name : names) {
        const auto found = leftOut.items.find(name);
        count += found == leftOut.items.end() ? 0 : found->second;
    }
    return count;
}

inline std::string FileNameFolded(const std::string& path)
{
    std::string name = fs::path(path).filename().string();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// How the program's facts depart from the source's, less what was left
// out; one line each, empty when they agree. `skinBones`: the program
// counts the joints of skins, not of the skeleton (assimp on COLLADA).
inline std::vector<std::string> Departures(const SourceFacts& source, const Facts& read, const LeftOut& leftOut,
                                           const std::string& format, bool skinBones)
{
    std::vector<std::string> departures;
    for (const std::string& error : read.errors)
        departures.push_back("says: " + error);
    std::map<std::string, long long> expected = source.facts.counts;
    std::set<std::string> atMost;
    // Meshes the writer left out take their faces with them.
    const long long meshesLeft = LeftOutCount(leftOut, {"mesh", "meshes"});
    if (meshesLeft >= expected["meshes"]) {
        expected["meshes"] = expected["faces"] = expected["vertices"] = expected["materials"] = 0;
    } else if (meshesLeft > 0) {
        expected["meshes"] -= meshesLeft;
        atMost.insert({"faces", "vertices", "materials"});
    }
    expected["materials"] = std::max(0LL, expected["materials"] - LeftOutCount(leftOut, {"material name", "material names"}));
    // A drawing holds no materials: a layer's colour stands for one.
    if (format == "dxf")
        expected["materials"] = 0;
    expected["bones"] = std::max(0LL, expected["bones"] - LeftOutCount(leftOut, {"joint", "joints"}));
    // A BVH gives each last joint an end site.
    if (format == "bvh")
        expected["bones"] += source.leafJoints;
    if (skinBones)
        atMost.insert("bones");
    if (LeftOutCount(leftOut, {"animation"}) > 0)
        expected["channels"] = 0;
    if (leftOut.takes)
        atMost.insert("channels");
    for (const char* name : kCountedFacts) {
        const auto got = read.counts.find(name);
        const long long value = got == read.counts.end() ? -1 : got->second;
        const bool fits = atMost.count(name) ? value >= 0 && value <= expected[name] : value == expected[name];
        if (!fits)
            departures.push_back(std::string(name) + ": the source holds " + std::to_string(expected[name]) +
                                 (atMost.count(name) ? " at most" : "") + ", read " + std::to_string(value));
    }
    // Each picture the program cannot find was missing from the source
    // already; it finds as many as the source has, less those left out.
    std::set<std::string> sourceMissing;
    long long sourceFound = 0;
    for (const auto& [file, found] : source.facts.pictures) {
        const bool taken = std::any_of(leftOut.takenInOtherCase.begin(), leftOut.takenInOtherCase.end(),
                                       [&](const std::string& other) { return FileNameFolded(other) == FileNameFolded(file); });
        if (found || taken)
            ++sourceFound;
        else
            sourceMissing.insert(FileNameFolded(file));
    }
    long long readFound = 0;
    for (const auto& [file, found] : read.pictures) {
        readFound += found ? 1 : 0;
        if (!found && !sourceMissing.count(FileNameFolded(file)))
            departures.push_back("picture not found: " + file);
    }
    const long long picturesLeft = LeftOutCount(leftOut, {"texture", "textures"});
    if (readFound < sourceFound - picturesLeft || readFound > sourceFound)
        departures.push_back("pictures: the source's files found " + std::to_string(sourceFound) + " (" +
                             std::to_string(picturesLeft) + " left out), read " + std::to_string(readFound));
    return departures;
}

// The real files of the test data the toolkit reads and a writer may take.
inline std::vector<fs::path> RealSourceFiles()
{
    std::vector<fs::path> files;
    for (const char* folder : {"3ds", "bvh", "c3d", "dae", "dxf", "obj", "trc"}) {
        for (const auto& entry : fs::directory_iterator(kRealModels / folder)) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (extension == std::string(".") + folder)
                files.push_back(fs::canonical(entry.path()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every real file written to the format and read by each of the programs:
// one line per departure, "file -> out.<format>: program: what".
// `written` counts the files the writer wrote (it refuses a scene that
// holds nothing its format holds, and says so).
inline std::string PeerDepartures(const std::string& format, const std::vector<std::string>& programs, int& written)
{
    std::ostringstream report;
    written = 0;
    for (const fs::path& source : RealSourceFiles()) {
        test_support::ScratchFolder scratch;
        const std::string output = "out." + format;
        const program_test::ProgramRun conversion = program_test::RunProgram(
            scratch.Path(), ZEVCONVERT_BINARY, program_test::Quoted(source) + " " + output);
        const std::string name = source.filename().string() + " -> " + output;
        if (conversion.exitCode != 0) {
            // A scene of nothing the format holds is refused, and said.
            const bool refused = conversion.exitCode == 1 &&
                                 (conversion.err.find("nothing written to " + output) != std::string::npos ||
                                  conversion.err.find("the scene holds no skeleton to write") != std::string::npos);
            if (!refused)
                report << name << ": zevconvert exit " << conversion.exitCode << ": " << conversion.err;
            continue;
        }
        ++written;
        const program_test::ProgramRun dump =
            program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump " + program_test::Quoted(source));
        const SourceFacts facts = FactsOfDump(dump.out);
        const LeftOut leftOut = LeftOutOf(conversion, output);
        if (format == "dae") {
            const std::string problems = test_support::WrittenColladaProblems(scratch / output);
            if (!problems.empty())
                report << name << ": " << problems;
        }
        for (const std::string& program : programs) {
            const Facts read = FactsOfPeer(scratch.Path(), program, scratch / output);
            const bool skinBones = program == "assimp" && format == "dae";
            for (const std::string& departure : Departures(facts, read, leftOut, format, skinBones))
                report << name << ": " << program << ": " << departure << "\n";
        }
    }
    return report.str();
}

}  // namespace peer_programs
