#pragma once

// Small helpers of the field-file tests: writing a file in a few lines,
// finding bytes in it, reading it back.

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "tests/scene/core/scratch_folder.h"

#include <cstdlib>
#include <functional>
#include <string>

struct ZevTestFileForm {
    bool wide = false;
    bool binary = true;
    bool encrypted = false;
    int version = 7400;
    bool zev7 = true;
    bool compression = false;
};

// The binary form of the version this system writes in that record width.
inline ZevTestFileForm ZevTestFileFormOfWidth(bool wide)
{
    ZevTestFileForm form;
    form.wide = wide;
    form.version = wide ? 7500 : 7400;
    return form;
}

// Creates the file, lets body write its content, closes; the status text
// ("" when all went well).
inline std::string WriteZevTestFile(const std::string& path, const ZevTestFileForm& form,
                                    const std::function<void(ZevStreamFieldFile&)>& body)
{
    ZevStreamFieldFile file(form.wide);
    file.SetZev7Mode(form.zev7);
    file.SetCompression(form.compression);
    ZevFileHeaderInfo info;
    info.mFileVersion = form.version;
    if (!file.Create(path.c_str(), nullptr, form.binary, form.encrypted, &info))
        return file.GetStatus().GetErrorText();
    body(file);
    const bool closed = file.Close();
    if (file.GetStatus().IsError())
        return file.GetStatus().GetErrorText();
    return closed ? "" : "close failed";
}

inline size_t CountZevTestBytes(const std::string& haystack, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// Counts the toolkit's allocations (mallocs and reallocs through its hooks)
// while it lives.
class ZevTestAllocationCount {
public:
    ZevTestAllocationCount()
    {
        Counted() = 0;
        Previous().malloc = ZevGetMallocHandler();
        Previous().realloc = ZevGetReallocHandler();
        ZevSetMallocHandler(&CountingMalloc);
        ZevSetReallocHandler(&CountingRealloc);
    }
    ~ZevTestAllocationCount()
    {
        ZevSetMallocHandler(Previous().malloc);
        ZevSetReallocHandler(Previous().realloc);
    }
    ZevTestAllocationCount(const ZevTestAllocationCount&) = delete;
    ZevTestAllocationCount& operator=(const ZevTestAllocationCount&) = delete;

    int Count() const { return Counted(); }

private:
    struct Handlers {
        ZevMallocHandler malloc = nullptr;
        ZevReallocHandler realloc = nullptr;
    };
    static int& Counted()
    {
        static int count = 0;
        return count;
    }
    static Handlers& Previous()
    {
        static Handlers handlers;
        return handlers;
    }
    static void* CountingMalloc(size_t size)
    {
        ++Counted();
        return Previous().malloc ? Previous().malloc(size) : std::malloc(size);
    }
    static void* CountingRealloc(void* block, size_t size)
    {
        ++Counted();
        return Previous().realloc ? Previous().realloc(block, size) : std::realloc(block, size);
    }
};
