#pragma once

// Shared by the scene-file benchmarks: the thread's processor time around
// a piece of work, and a temporary folder of the run's own.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <time.h>

namespace scene_file_bench {

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The thread's processor time, system time (page faults, the page cache)
// included: other load on the machine does not count.
template <typename Work>
double Seconds(Work work)
{
    const double start = ThreadSeconds();
    work();
    return ThreadSeconds() - start;
}

// A folder named after prefix, made at the first call and removed when the
// program ends.
inline const std::filesystem::path& RunFolder(const char* prefix)
{
    struct Folder {
        std::filesystem::path path;
        explicit Folder(const char* name)
        {
            std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
            if (mkdtemp(pattern.data()))
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    };
    static Folder folder(prefix);
    return folder.path;
}

} // namespace scene_file_bench
