#pragma once

// Whether a conversion's output would replace a file that the conversion
// reads: the input itself, or a file beside it that its reader opens (the
// MTL library of an OBJ file, the ASF skeleton of an AMC file), under any
// spelling of the path, through a symbolic or a hard link. Files are the same when their device and inode
// are.

#include <string>
#include <vector>

// A file the conversion reads or writes, and how a message names it.
struct ConversionFile {
    std::string path;
    std::string role;  // "the input", "the material library of a.obj", ...
};

// The input and the files its reader opens beside it.
std::vector<ConversionFile> FilesReadFor(const std::string& input);

// The output and the files its writer puts beside it.
std::vector<ConversionFile> FilesWrittenFor(const std::string& output);

// Why writing the output would replace a file read for the input, as the
// end of "cannot write <output>: ..."; "" when it would not.
std::string WhyOutputReplacesInput(const std::string& input, const std::string& output);
