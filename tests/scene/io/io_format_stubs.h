/*
 * The fixture swaps the toolkit's format slots for functions that create fake readers and writers,
 * then builds a manager on top of them. A test sets the switches in the shared state, runs an
 * import or export, and reads back from the same state what the fakes were asked to do. Readers
 * take a version number out of a short text, whether it arrives by path, file or stream, and all
 * but the base-class route end in one acceptance check. Writers produce no output and only record
 * the call. The slots are process-wide, so they are saved before the swap and put back after the
 * manager is gone.
 */
#pragma once

// Stand-in readers and writers for the importer, exporter and built-in
// plug-in tests, installed into the format slots by the fixture (and the
// slots restored afterwards). A stand-in file is text: "STUBZEV <version>"
// opens with that version; anything else fails to open with code 7.

#include "tests/scene/core/scratch_folder.h"

#include "scene/core/zev_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_name_count_list.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_stream.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A count list that takes pairs, as a reader's own list does.
class StubCountList : public ZevNameCountList {
public:
    bool Add(const ZevString& name, int count) override { return AppendPair(name, count); }
};

// What the stand-ins do and what they saw; reset by the fixture.
struct StubFormatState {
    // Statistics a reader reports.
    std::vector<std::pair<std::string, int>> statistics;
    // Read returns this value; GetReadOptions returns the next one, so the two stages can fail
    // separately.
    bool readResult = true;
    bool readOptionsResult = true;
    // A failed open or read sets the reader's status; when false it fails
    // without a word, as some readers do.
    bool failuresSayWhy = true;
    // The ZEV 5 stand-in refuses files of version 6000 and above, as a
    // reader of older files does.
    bool zev5RefusesNewer = false;
    // Readers open a caller's ZevFile the base way (by its path).
    bool baseFileOpen = false;
    // Percentage after a read moved the progress one step.
    float percentAfterOneStep = -1.0f;
    // Writer behaviour.
    bool writerCreates = true;
    // Independent of writerCreates: a writer can fail without setting a status, or set an error
    // and still report that it opened.
    bool writerReportsCreateFailure = false;
    bool writeResult = true;
    // What the writers saw at Write.
    double writtenResamplingRate = -1.0;
    // These values are overwritten by each Write, so after several exports they describe the last
    // one, while writes keeps counting.
    std::string writtenVersion;
    int writes = 0;
    int fileModeMade = -1;
    // Which reader classes the slots made, in order.
    std::vector<int> readersMade;
};

// Being inline, this is one object shared by every source file that includes the header. It
// outlives a single test, which is why SetUp assigns a fresh state.
inline StubFormatState gStubFormats;

// Parses "STUBZEV <n>"; -1 for anything else.
inline int StubVersionOfText(const std::string& text)
{
    int version = -1;
    // The result is the number of converted values, so a missing word or number gives something
    // other than 1. "STUBZEV 7400" yields 7400, and text after the number is ignored.
    if (std::sscanf(text.c_str(), "STUBZEV %d", &version) != 1)
        return -1;
    return version;
}

// One class plays every reader slot and remembers which slot made it. The using declaration keeps
// the base FileOpen overloads visible, which the overrides below would otherwise hide.
class StubVersionReader : public ZevFileReader {
public:
    StubVersionReader(ZevManager& manager, int id, ZevStatus& status, int readerClass)
        : ZevFileReader(manager, id, status), mReaderClass(readerClass)
    {
    }
    using ZevFileReader::FileOpen;

    bool FileOpen(const char* fileName) override
    {
        // A null name is treated as an empty one, so it still ends in Accept, which settles the
        // state and the status.
        return Accept(ScratchFolder::ReadFile(fileName ? fileName : ""));
    }
    // Like the ZEV readers: reads the caller's file without taking it.
    bool FileOpen(ZevFile* file) override
    {
        if (gStubFormats.baseFileOpen)
            return ZevFileReader::FileOpen(file);
        // The file may have been read before, so it is rewound first. A null file or failed seek
        // goes through Accept with empty text, which resets the version and reports the failure
        // like any unreadable content.
        if (!file || !file->Seek(0, 0))
            return Accept("");
        char buffer[64] = {};
        // At most 63 bytes are read, plenty for the opening line. The string is built from the
        // returned length, so a short file brings no padding along.
        const uint64_t got = file->Read(buffer, sizeof(buffer) - 1);
        return Accept(std::string(buffer, static_cast<size_t>(got)));
    }
    bool FileOpen(ZevStream* stream, void*) override
    {
        // Streams follow the same steps as files: rewind, read the first bytes, accept or refuse.
        // The extra data pointer is ignored.
        if (!stream || !stream->Seek(0, 0))
            return Accept("");
        char buffer[64] = {};
        const uint64_t got = stream->Read(buffer, sizeof(buffer) - 1);
        return Accept(std::string(buffer, static_cast<size_t>(got)));
    }
    bool FileClose() override
    {
        // Only the open flag is cleared; GetVersion still answers with the last version parsed.
        mOpen = false;
        return true;
    }
    bool IsFileOpen() override { return mOpen; }
    bool GetReadOptions(bool) override { return gStubFormats.readOptionsResult; }
    bool Read(ZevDocument*) override
    {
        // One step is taken and the percentage is noted, which lets a test check how the caller
        // scaled the progress range. Without a handler the recorded value stays at -1.
        if (mProgress) {
            mProgress->Update(1.0f, "");
            gStubFormats.percentAfterOneStep = mProgress->GetPercent();
        }
        // With failuresSayWhy off, the read returns false and leaves the status untouched, so the
        // caller has to supply the error itself.
        if (!gStubFormats.readResult && gStubFormats.failuresSayWhy)
            GetStatus().SetCode(ZevStatus::kInvalidFile, "Stub read failed");
        return gStubFormats.readResult;
    }
    void GetVersion(int& major, int& minor, int& revision) override
    {
        // The number packs all three parts: 7412 becomes major 7, minor 4, revision 12. After text
        // that did not parse, the version is -1 and the result is 0, 0, -1.
        major = mVersion / 1000;
        minor = (mVersion % 1000) / 100;
        revision = mVersion % 100;
    }
    bool GetStatistics(ZevNameCountList* statistics) override
    {
        // The pairs are gathered in a list that allows adding, then assigned to the caller's list
        // through the base class. The caller must pass a real list, as the pointer is used without
        // a check.
        StubCountList list;
        for (const auto& [name, count] : gStubFormats.statistics)
            list.Add(ZevString(name.c_str()), count);
        *statistics = list;
        return true;
    }
    bool SupportsStreams() const override { return true; }
    // The handler is only borrowed, so it has to stay alive until Read has run.
    void SetProgressHandler(ZevProgressReporter* progress) override { mProgress = progress; }

    int ReaderClass() const { return mReaderClass; }

private:
    bool Accept(const std::string& text)
    {
        mVersion = StubVersionOfText(text);
        // The version is kept even when the open is refused. With zev5RefusesNewer set, 7400
        // leaves the ZEV 5 reader closed while GetVersion still reports 7.4, whereas 5800 opens.
        // Readers made for other slots ignore the switch.
        mOpen = mVersion >= 0 && !(gStubFormats.zev5RefusesNewer && mReaderClass == eZev5SceneReader && mVersion >= 6000);
        if (!mOpen && gStubFormats.failuresSayWhy)
            GetStatus().SetCode(ZevStatus::kInvalidFile, "Not a stub file");
        return mOpen;
    }

    int mReaderClass;
    int mVersion = -1;
    bool mOpen = false;
    ZevProgressReporter* mProgress = nullptr;
};

// The open flag follows writerCreates, and no file is ever created, so tests judge an export by
// the shared state.
class StubWriter : public ZevFileWriter {
public:
    StubWriter(ZevManager& manager, int id, ZevStatus& status) : ZevFileWriter(manager, id, status) {}
    using ZevFileWriter::FileCreate;

    bool FileCreate(const char*) override
    {
        // The status is set before the result is chosen, and one does not affect the other.
        if (gStubFormats.writerReportsCreateFailure)
            GetStatus().SetCode(ZevStatus::kInvalidFile, "Stub disk refused");
        mOpen = gStubFormats.writerCreates;
        return mOpen;
    }
    bool FileClose() override
    {
        mOpen = false;
        return true;
    }
    bool IsFileOpen() override { return mOpen; }
    bool GetWriteOptions() override { return true; }
    bool Write(ZevDocument* document) override
    {
        // The call is counted before the document is checked, so an export without a document
        // still shows up in writes.
        ++gStubFormats.writes;
        gStubFormats.writtenResamplingRate = mResamplingRate;
        gStubFormats.writtenVersion = GetFileExportVersion().Buffer();
        // A null document sets an error and makes Write fail even when writeResult is true.
        if (!document)
            GetStatus().SetCode(ZevStatus::kInvalidParameter, "Stub got no document");
        return document && gStubFormats.writeResult;
    }
    bool PreprocessScene(ZevScene&) override { return true; }
    bool PostprocessScene(ZevScene&) override { return true; }

private:
    bool mOpen = false;
};

// A slot holds a plain function pointer, which cannot carry data. Making the class a template
// argument gives each slot its own function that knows which reader it stands for.
template <ZevReaderClass Class>
ZevFileReader* StubReaderCreate(const ZevReaderCreation& creation)
{
    // Recorded at creation, before any open, so the list also includes readers that later refuse
    // the file.
    gStubFormats.readersMade.push_back(Class);
    return new StubVersionReader(creation.manager, creation.id, creation.status, Class);
}

inline ZevFileWriter* StubWriterCreate(const ZevWriterCreation& creation)
{
    // Both writer slots share this function, so the field holds the variant of the most recently
    // made writer.
    gStubFormats.fileModeMade = creation.variant;
    return new StubWriter(creation.manager, creation.id, creation.status);
}

// A stream over bytes in memory.
class StubMemoryStream : public ZevStream {
public:
    // The stream owns its bytes and starts out closed. The open flag only feeds GetState; Read and
    // Seek work the same either way.
    explicit StubMemoryStream(std::string bytes) : mBytes(std::move(bytes)) {}
    int GetState() override { return mOpen ? eOpen : eClosed; }
    bool Open(void*) override
    {
        mOpen = true;
        // Opening again starts from the first byte.
        mPosition = 0;
        return true;
    }
    bool Close() override
    {
        mOpen = false;
        return true;
    }
    bool Discard() override { return true; }
    // The stream is for reading only, so a write takes no bytes.
    uint64_t Write(const void*, uint64_t) override { return 0; }
    uint64_t Read(void* buffer, uint64_t size) override
    {
        // Seek keeps the position within the size, so this subtraction cannot wrap. With 12 bytes
        // and the position at 10, a request for 5 copies 2; at the end it copies none and returns
        // 0.
        const uint64_t left = mBytes.size() - mPosition;
        const uint64_t count = size < left ? size : left;
        std::memcpy(buffer, mBytes.data() + mPosition, count);
        mPosition += count;
        return count;
    }
    int GetReaderId() override { return 0; }
    int GetWriterId() override { return 0; }
    bool Seek(int64_t offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the current position and any other value from the
        // end. The sum is signed so that a target before the start shows up as negative.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(mPosition)
                                                           : static_cast<int64_t>(mBytes.size());
        const int64_t target = base + offset;
        // The position just past the last byte is allowed, and a refused seek leaves the position
        // where it was. With 12 bytes, an offset of -2 from the end lands on 10.
        if (target < 0 || target > static_cast<int64_t>(mBytes.size()))
            return false;
        mPosition = static_cast<uint64_t>(target);
        return true;
    }
    int64_t GetPosition() override { return static_cast<int64_t>(mPosition); }
    bool SetPosition(int64_t position) override { return Seek(position, 0); }
    int GetError() override { return 0; }
    void ClearError() override {}

private:
    std::string mBytes;
    uint64_t mPosition = 0;
    bool mOpen = false;
};

// A manager with the built-in plug-ins, stand-ins in the format slots, and
// a scratch folder for files.
class StubFormatWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leftover switches and records from an earlier test would otherwise change this one.
        gStubFormats = StubFormatState();
        // The real creators must be saved before the loops below empty the slots, or TearDown
        // would have nothing to put back.
        for (int i = 0; i < eZevReaderClassCount; ++i)
            mSavedReaders[i] = ZevGetReaderCreator(static_cast<ZevReaderClass>(i));
        for (int i = 0; i < eZevWriterClassCount; ++i)
            mSavedWriters[i] = ZevGetWriterCreator(static_cast<ZevWriterClass>(i));
        mSavedRead = ZevGetZev5ReadFromFieldFile();
        mSavedReadOptions = ZevGetZev5ReadOptionsFromFieldFile();
        mSavedWrite = ZevGetZev5WriteToFieldFile();
        // Only the stand-ins: every other slot is empty.
        for (int i = 0; i < eZevReaderClassCount; ++i)
            ZevSetReaderCreator(static_cast<ZevReaderClass>(i), nullptr);
        for (int i = 0; i < eZevWriterClassCount; ++i)
            ZevSetWriterCreator(static_cast<ZevWriterClass>(i), nullptr);
        ZevSetZev5FieldFileOperations(nullptr, nullptr, nullptr);
        ZevSetReaderCreator(eZev5SceneReader, &StubReaderCreate<eZev5SceneReader>);
        ZevSetReaderCreator(eZev6FileReader, &StubReaderCreate<eZev6FileReader>);
        ZevSetReaderCreator(eZev7FileReader, &StubReaderCreate<eZev7FileReader>);
        ZevSetReaderCreator(eObjFileReader, &StubReaderCreate<eObjFileReader>);
        ZevSetWriterCreator(eZev7FileWriter, &StubWriterCreate);
        ZevSetWriterCreator(eObjFileWriter, &StubWriterCreate);
        manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->GetIOPluginRegistry(), nullptr);
    }
    void TearDown() override
    {
        manager->Destroy();
        for (int i = 0; i < eZevReaderClassCount; ++i)
            ZevSetReaderCreator(static_cast<ZevReaderClass>(i), mSavedReaders[i]);
        for (int i = 0; i < eZevWriterClassCount; ++i)
            ZevSetWriterCreator(static_cast<ZevWriterClass>(i), mSavedWriters[i]);
        ZevSetZev5FieldFileOperations(mSavedRead, mSavedReadOptions, mSavedWrite);
    }

    // A file in the scratch folder holding the text.
    std::string StubFile(const std::string& name, const std::string& text) const
    {
        const std::string path = scratch.Sub(name);
        ScratchFolder::WriteFile(path, text);
        return path;
    }

    // The reference relies on SetUp having checked that the registry exists.
    ZevIOPluginRegistry& Registry() const { return *manager->GetIOPluginRegistry(); }

    ZevManager* manager = nullptr;
    ScratchFolder scratch;

private:
    // Both arrays are indexed by the class enumerations, as the slots are.
    ZevReaderCreator mSavedReaders[eZevReaderClassCount] = {};
    ZevWriterCreator mSavedWriters[eZevWriterClassCount] = {};
    ZevZev5ReadFromFieldFile mSavedRead = nullptr;
    ZevZev5ReadOptionsFromFieldFile mSavedReadOptions = nullptr;
    ZevZev5WriteToFieldFile mSavedWrite = nullptr;
};
