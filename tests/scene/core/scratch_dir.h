#pragma once

// A fresh private folder under the system's temporary folder, removed with
// everything in it (one level deep) when the test ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class ScratchDir {
public:
    ScratchDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/scene-sys-XXXXXX";
        if (mkdtemp(pattern.data()))
            mPath = pattern;
        EXPECT_FALSE(mPath.empty()) << "cannot make a scratch folder";
    }
    ~ScratchDir()
    {
        if (mPath.empty())
            return;
        if (DIR* dir = opendir(mPath.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    unlink((mPath + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(mPath.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(File(name), std::ios::binary);
        out << bytes;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const { return access(File(name).c_str(), F_OK) == 0; }

    // Names in the folder other than "." and "..".
    int EntryCount() const
    {
        int count = 0;
        if (DIR* dir = opendir(mPath.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                count += (name != "." && name != "..") ? 1 : 0;
            }
            closedir(dir);
        }
        return count;
    }

private:
    std::string mPath;
};
