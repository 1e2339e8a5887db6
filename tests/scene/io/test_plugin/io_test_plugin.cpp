// A reader and writer plug-in library as the registry loads them: three
// reader formats (the first a native one) and one writer format. The create
// callbacks make nothing; they record their arguments for the test to read.

namespace {

const char* const kReaderExtensions[] = {"ta", "tb", "tc", nullptr};
const char* const kReaderDescriptions[] = {"Test A (*.ta)", "Test B (*.tb)", "Test C (*.tc)", nullptr};
const char* const kWriterExtensions[] = {"tw", nullptr};
const char* const kWriterDescriptions[] = {"Test W (*.tw)", nullptr};
const char* const kWriterVersions[] = {"TW100", "TW200", nullptr};
const bool kNative = true;

int gLastSubFormat = -1;
int gLastId = -1;

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* GetInfoReader(int query, int formatIndex)
{
    switch (query) {
    case 0:
        return const_cast<char**>(kReaderExtensions);
    case 1:
        return const_cast<char**>(kReaderDescriptions);
    case 0xFBFB:
        return formatIndex == 0 ? const_cast<bool*>(&kNative) : nullptr;
    default:
        return nullptr;
    }
}

__attribute__((visibility("default"))) void* CreateReader(void*, void*, int subFormat, int id)
{
    gLastSubFormat = subFormat;
    gLastId = id;
    return nullptr;
}

__attribute__((visibility("default"))) void* GetInfoWriter(int query, int)
{
    switch (query) {
    case 0:
        return const_cast<char**>(kWriterExtensions);
    case 1:
        return const_cast<char**>(kWriterDescriptions);
    case 2:
        return const_cast<char**>(kWriterVersions);
    default:
        return nullptr;
    }
}

__attribute__((visibility("default"))) void* CreateWriter(void*, void*, int subFormat, int id)
{
    gLastSubFormat = subFormat;
    gLastId = id;
    return nullptr;
}

// What the last create callback received.
__attribute__((visibility("default"))) void IoTestPluginLastCreate(int* subFormat, int* id)
{
    *subFormat = gLastSubFormat;
    *id = gLastId;
}

} // extern "C"
