/*
 * Wraps the shared scratch folder for tests that work with plain string paths. File joins a name
 * to the folder, and Write, Read and Exists go through it.
 */
#pragma once

// A fresh private folder under the system's temporary folder, removed with
// everything in it when the test ends.

#include "tests/support/scratch_folder.h"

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
    // Runs after the member initializers, so mPath is already filled.
    ScratchDir() { EXPECT_FALSE(mPath.empty()) << "cannot make a scratch folder"; }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

    // Replaces the content of an existing file.
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(File(name), std::ios::binary);
        out << bytes;
    }

    // A missing file reads as an empty string; Exists tells the two apart.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const { return access(File(name).c_str(), F_OK) == 0; }

    // Names in the folder other than "." and "..".
    int EntryCount() const
    {
        // Stays 0 if the folder cannot be opened.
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
    test_support::ScratchFolder mFolder;
    // Must stay declared after mFolder, whose path it copies during construction.
    std::string mPath = mFolder.Path().string();
};
