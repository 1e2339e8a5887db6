#pragma once

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it afterwards (links removed, never followed).

#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ScratchFolder : public test_support::ScratchFolder {
public:
    std::string Sub(const std::string& relative) const { return (Path() / relative).string(); }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
