#pragma once

// A readable listing of a scene file: its header, its sections, and every
// field of every section with its values, nested blocks indented. The
// zevdump program prints this. Built in a std::string: the toolkit string
// measures itself at every append, which made long listings quadratic.

#include <string>

class ZevStreamFieldFile;

// Opens the file (64-bit records first, then 32-bit) and lists it; false
// with the reason in out when it cannot be opened.
bool ZevDumpFieldFile(const char* path, std::string& out);
// The fields of the open file's current section.
void ZevDumpFields(ZevStreamFieldFile& file, std::string& out);
