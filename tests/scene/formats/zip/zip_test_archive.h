#pragma once

// Zip archives made by the tests with minizip's writer: entries in order,
// each a name, its bytes and, for links, the Unix mode bits a link carries.

#include <minizip/zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct ZipTestEntry {
    std::string name;
    std::string bytes;
    bool link = false;
    bool stored = false;
};

inline bool WriteZipTestArchive(const std::string& path, const std::vector<ZipTestEntry>& entries)
{
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!archive)
        return false;
    bool written = true;
    for (const ZipTestEntry& entry : entries) {
        zip_fileinfo info{};
        if (entry.link)
            info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
        const int method = entry.stored ? 0 : Z_DEFLATED;
        written =
            written &&
            zipOpenNewFileInZip64(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
            zipWriteInFileInZip(archive, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK &&
            zipCloseFileInZip(archive) == ZIP_OK;
    }
    return zipClose(archive, nullptr) == ZIP_OK && written;
}

// Replaces every occurrence of from by to in the file's bytes (names sit in
// both the local header and the central directory); gives the count.
inline int PatchZipTestArchive(const std::string& path, const std::string& from, const std::string& to)
{
    std::string bytes;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return 0;
        char block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), in)) > 0)
            bytes.append(block, got);
        std::fclose(in);
    }
    int count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        ++count;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return count;
}

// Everything below the folder, relative with '/' separators, sorted.
inline std::vector<std::string> ZipTestTreeBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}
