/*
 * Finds out whether a conversion would overwrite one of its own sources. One list is built of the
 * files read for the input and one of those written for the output, including companions such as
 * an OBJ library or an AMC skeleton, and each written file is compared with each read file by
 * device and inode. The first match becomes the end of an error message, put together from the
 * roles stored with the paths. The check only looks at files on disk and must run before the
 * output is opened.
 */
#include "output_guard.h"

#include "../zevimport/command_line.h"

#include "scene/core/zev_path.h"
#include "scene/formats/obj/obj_file_writer.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

// The blank-separated names after "mtllib" on every line of an OBJ file
// that starts with it; a '#' ends the names.
std::vector<std::string> ObjLibraryNames(const std::string& objPath)
{
    std::vector<std::string> names;
    std::ifstream in(ZevPathUtils::ToPlatformPath(objPath.c_str()).Buffer(), std::ios::binary);
    static constexpr char kKeyword[] = "mtllib";
    static constexpr size_t kKeywordLength = sizeof(kKeyword) - 1;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of(" \t");
        // compare looks at the six letters from the first non-blank on, so an indented mtllib line
        // counts; the keyword's letter case matters.
        if (at == std::string::npos || line.compare(at, kKeywordLength, kKeyword) != 0)
            continue;
        at += kKeywordLength;
        // The keyword must end at a blank or at the line's end, otherwise a word such as
        // mtllibrary would pass for it.
        if (at < line.size() && line[at] != ' ' && line[at] != '\t')
            continue;
        const size_t comment = line.find('#', at);
        const std::string rest = line.substr(at, comment == std::string::npos ? std::string::npos : comment - at);
        // Cuts the rest at blanks: " a.mtl b.mtl " gives a.mtl and b.mtl. The carriage return
        // counts as a blank because the file is opened in binary mode, where a CRLF line keeps it.
        for (size_t start = rest.find_first_not_of(" \t\r"); start != std::string::npos;) {
            const size_t end = rest.find_first_of(" \t\r", start);
            names.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? end : rest.find_first_not_of(" \t\r", end);
        }
    }
    return names;
}

// A path that does not exist equals nothing, so a new output never matches. stat follows symbolic
// links, and hard links share an inode, so both are recognised.
bool SameFile(const std::string& one, const std::string& other)
{
    struct stat first;
    struct stat second;
    return ::stat(ZevPathUtils::ToPlatformPath(one.c_str()).Buffer(), &first) == 0 &&
           ::stat(ZevPathUtils::ToPlatformPath(other.c_str()).Buffer(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::vector<ConversionFile> FilesReadFor(const std::string& input)
{
    std::vector<ConversionFile> files{{input, "the input " + input}};
    if (FileExtension(input) == "amc") {
        // Both spellings are listed because they are different files where letter case counts. One
        // that is not on disk does no harm, as SameFile gives false for it.
        for (const char* extension : {".asf", ".ASF"}) {
            const std::string skeleton = ZevPathUtils::ChangeExtension(input.c_str(), extension).Buffer();
            files.push_back({skeleton, skeleton + ", the skeleton " + input + " reads"});
        }
    }
    if (FileExtension(input) != "obj")
        return files;
    const ZevString folder = ZevPathUtils::GetFolderName(input.c_str());
    for (const std::string& name : ObjLibraryNames(input)) {
        const ZevString path = ZevPathUtils::Join(folder.Buffer(), name.c_str(), true);
        files.push_back({path.Buffer(), std::string(path.Buffer()) + ", the material library " + input + " reads"});
    }
    return files;
}

std::vector<ConversionFile> FilesWrittenFor(const std::string& output)
{
    // The role "it" continues "cannot write <output>: ", so the output has to stay first in the
    // list.
    std::vector<ConversionFile> files{{output, "it"}};
    if (FileExtension(output) == "obj") {
        const std::string library = ObjMaterialLibraryPath(output.c_str()).Buffer();
        files.push_back({library, "the material library written beside it (" + library + ")"});
    }
    if (FileExtension(output) == "amc") {
        const std::string skeleton = ZevPathUtils::ChangeExtension(output.c_str(), ".asf").Buffer();
        files.push_back({skeleton, "the skeleton written beside it (" + skeleton + ")"});
    }
    return files;
}

std::string WhyOutputReplacesInput(const std::string& input, const std::string& output)
{
    const std::vector<ConversionFile> read = FilesReadFor(input);
    const std::vector<ConversionFile> written = FilesWrittenFor(output);
    for (size_t w = 0; w < written.size(); ++w) {
        for (size_t r = 0; r < read.size(); ++r) {
            if (!SameFile(written[w].path, read[r].path))
                continue;
            // Only the pair of first entries, output and input, reads "is": "it is the input
            // a.obj". Any other pair reads "would replace", as when a library written beside the
            // output falls on one the input names.
            std::string why = written[w].role + (w == 0 && r == 0 ? " is " : " would replace ") + read[r].role;
            if (written[w].path != read[r].path)
                why += " (the same file by another name)";
            return why + "; the output must be another file";
        }
    }
    return std::string();
}
