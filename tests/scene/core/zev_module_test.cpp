/*
 * Loads the shared library that holds cos() through the ZevModule functions and checks procedure
 * lookup, release and refused input. MathLibraryPath supplies a real library already present in
 * the process, so no plugin has to be built for the tests. Scratch folders supply the paths that
 * must be missing, malformed or newly copied, and a module that loads is released with
 * ZevFreeModule.
 */
#include "scene/core/zev_module.h"

#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <string>

namespace {

// The shared library that holds cos() in this process, by its full path.
std::string MathLibraryPath()
{
    Dl_info info{};
    // The typed pointer selects the double overload, as cos may have several, and gives dladdr an
    // address inside the library.
    double (*cosine)(double) = &::cos;
    if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname)
        return {};
    // The loader may report a relative name or a symbolic link; canonical makes it absolute and
    // resolves links, and throws if the file is gone.
    return std::filesystem::canonical(info.dli_fname).string();
}

TEST(ZevModuleTest, LoadsAModuleByPathAndFindsItsProcedures)
{
    const std::string path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    ZevModule module = ZevLoadModule(path.c_str());
    ASSERT_NE(module, nullptr) << path;

    using Cosine = double (*)(double);
    auto cosine = reinterpret_cast<Cosine>(ZevGetModuleProc(module, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(ZevGetModuleProc(module, "zev_no_such_procedure"), nullptr);
    EXPECT_EQ(ZevGetModuleProc(module, ""), nullptr);
    EXPECT_EQ(ZevGetModuleProc(module, nullptr), nullptr);
    EXPECT_TRUE(ZevFreeModule(module));
}

TEST(ZevModuleTest, LoadsOnlyFromFoldersTheCallerNames)
{
    const std::string path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    // The loader would find this bare name in its system folders.
    const std::string bareName = std::filesystem::path(path).filename().string();
    EXPECT_EQ(ZevLoadModule(bareName.c_str()), nullptr);

    // A relative path is taken from the working folder, not a search list.
    ScratchFolder scratch;
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(scratch.Path());
    EXPECT_EQ(ZevLoadModule(("./" + bareName).c_str()), nullptr);
    std::filesystem::copy_file(path, scratch.Sub(bareName));
    ZevModule copy = ZevLoadModule(("./" + bareName).c_str());
    // The working folder belongs to the whole process, so it is restored before the result is
    // checked and before the scratch folder goes out of scope.
    std::filesystem::current_path(before);
    EXPECT_NE(copy, nullptr);
    if (copy) {
        EXPECT_TRUE(ZevFreeModule(copy));
    }
}

TEST(ZevModuleTest, Failures)
{
    ScratchFolder scratch;
    const std::string notALibrary = scratch.Sub("plugin.so");
    ScratchFolder::WriteFile(notALibrary, "not a shared object");

    EXPECT_EQ(ZevLoadModule(nullptr), nullptr);
    EXPECT_EQ(ZevLoadModule(""), nullptr);
    EXPECT_EQ(ZevLoadModule(scratch.Sub("missing.so").c_str()), nullptr);
    EXPECT_EQ(ZevLoadModule(notALibrary.c_str()), nullptr);
    EXPECT_EQ(ZevGetModuleProc(nullptr, "cos"), nullptr);
    EXPECT_FALSE(ZevFreeModule(nullptr));
}

} // namespace
