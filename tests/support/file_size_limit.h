#pragma once

#include <csignal>
#include <sys/resource.h>

namespace test_support {

// Lets a test write at most limit bytes into any one file; writes past it
// fail (EFBIG) instead of raising a signal. The old limit comes back after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit lowered = mOld;
        lowered.rlim_cur = limit;
        mSet = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return mSet; }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
    bool mSet = false;
};

} // namespace test_support
