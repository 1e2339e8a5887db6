#pragma once

// IFF file objects: the abstract awIffFile, its 32-bit (awIffFile4) and
// 64-bit (awIffFile8) widths, the parse visitor awIffHandler and the
// buffering of a whole group in memory (awIffBuffer). Each object owns one
// stream and hands chunk and group work to the engine in its width.
// Sizes and counts are signed 32-bit in both widths; the 64-bit width
// widens them as unsigned 32-bit values on the way down and truncates the
// sizes it reports. Results are 0 or an error code unless stated.

#include "scene/formats/iff/aw_iff_tag.h"
#include "scene/formats/iff/iff_stream.h"

#include <cstdint>

class awIffFile;

using awIffGroupCallback = int (*)(awIffFile* file, awIffTag groupTag, awIffTag type);
using awIffChunkCallback = int (*)(awIffFile* file, awIffTag tag, int32_t size);

// A parse visitor of kind 1 to 4: for kind k, callback 3k-2 hears of
// catalogue and list groups, 3k-1 of form and property groups, 3k of
// chunks. The base answers 0 everywhere.
class awIffHandler {
public:
    virtual ~awIffHandler();
    virtual int Callback1(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback2(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback3(awIffFile* file, awIffTag tag, int32_t size);
    virtual int Callback4(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback5(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback6(awIffFile* file, awIffTag tag, int32_t size);
    virtual int Callback7(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback8(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback9(awIffFile* file, awIffTag tag, int32_t size);
    virtual int Callback10(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback11(awIffFile* file, awIffTag groupTag, awIffTag type);
    virtual int Callback12(awIffFile* file, awIffTag tag, int32_t size);

    // Accepts 1 to 4 and returns kind - 1; any other kind writes the check's
    // line to standard error and returns -1, keeping the kind.
    int SetKind(int kind);
    int Kind() const { return fKind; }

    // The callbacks of the current kind.
    int ListOrCatalogue(awIffFile* file, awIffTag groupTag, awIffTag type);
    int FormOrProperty(awIffFile* file, awIffTag groupTag, awIffTag type);
    int Chunk(awIffFile* file, awIffTag tag, int32_t size);

private:
    int32_t fKind = 1;
};

// One chunk held in memory while a group is buffered.
struct awIffBuffer {
    awIffTag tag;
    char* data = nullptr;
    int32_t used = 0;
    int32_t capacity = 0;

    // The record being filled; -1 when none.
    static int32_t fsIndex;
};

class awIffFile {
public:
    virtual ~awIffFile();
    virtual bool Open(const char* name, const char* mode, int a, int b) = 0;
    virtual bool Reopen(const char* name, const char* mode) = 0;
    virtual bool IsOpen() = 0;
    virtual bool HasError() = 0;
    virtual int Close() = 0;
    virtual int Abandon() = 0;
    virtual int Flush() = 0;
    virtual int Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual int Size() = 0;
    virtual void SetDeleteOnClose(bool on) = 0;
    virtual bool NoDecompress() = 0;
    virtual int ReadRaw(void* buffer, int n) = 0;
    virtual int Read(void* buffer, int n) = 0;
    virtual void* ReadBytes(int n) = 0;
    virtual int UnreadRaw(const void* data, int n) = 0;
    virtual int UnreadInChunk(const void* data, int n) = 0;
    virtual int WriteRaw(const void* data, int n) = 0;
    virtual int Write(const void* data, int n) = 0;
    virtual void* ReserveOutput(int n) = 0;
    virtual int WriteOutput(int n) = 0;
    virtual void* Resize(int delta) = 0;
    virtual int ReadChunkHeader(awIffTag* tag, int32_t* size) = 0;
    virtual int SkipChunk() = 0;
    virtual void* ReadChunkData(int n) = 0;
    virtual int BeginChunk(awIffTag tag) = 0;
    virtual int BeginChunk(awIffTag tag, int32_t size) = 0;
    virtual int EndChunk() = 0;
    virtual void* ReadChunk(awIffTag* tag, int32_t* size) = 0;
    virtual void* ReadChunkAlloc(awIffTag* tag, int32_t* size) = 0;
    virtual int WriteChunk(awIffTag tag, int32_t size, const void* data) = 0;
    virtual void* ReadPrefixedChunk(awIffTag* tag, int32_t* size, int32_t* prefix) = 0;
    virtual void* ReadPrefixedChunkAlloc(awIffTag* tag, int32_t* size, int32_t* prefix) = 0;
    virtual int WritePrefixedChunk(awIffTag tag, int32_t size, const void* data, int32_t prefix) = 0;
    virtual void* ReserveChunk(awIffTag tag, int32_t size) = 0;
    virtual int CommitChunk(int32_t size) = 0;
    virtual int EnterGroup(awIffTag* groupTag, awIffTag* type) = 0;
    virtual int LeaveGroup() = 0;
    virtual int BeginGroup(awIffTag groupTag, awIffTag type) = 0;
    virtual int EndGroup() = 0;
    virtual int SkipGroup() = 0;
    virtual char* ReadLine(char* buffer, int size) = 0;
    virtual int WriteText(const char* text, int length) = 0;
    virtual int WriteText(const char* text) = 0;
    virtual int MemoryStats(int* overhead) = 0;
    virtual awIffTag GroupTag(int kind) = 0;
    virtual void SetUserFlags(int value) = 0;
    virtual int GetUserFlags() = 0;
    virtual int Parse() = 0;
    virtual int BufferWrite(const void* data, int n) = 0;
    virtual int FlushBuffer(int index, bool leaveOpen) = 0;
    virtual int FlushBuffers(bool final) = 0;

    // Buffering of whole groups, process-wide for both widths.
    static int SetBuffered(bool on);
    static bool IsBuffered();
    // Releases every buffer record (the current index stays).
    static void FreeBuffers();

    awIffGroupCallback fFormCallback = nullptr;
    awIffGroupCallback fListCallback = nullptr;
    awIffChunkCallback fChunkCallback = nullptr;
    awIffHandler* fHandler = nullptr;
    int32_t fReserved[3] = {0, 0, 0};
};

// Decoders over a byte cursor: each reads one value, lowers the remaining
// count and returns the advanced cursor; null (nothing read) when fewer
// bytes remain than the value needs.
const unsigned char* awIffDecodeBool(const unsigned char* cursor, int* remaining, bool* value);
const unsigned char* awIffDecodeInt32(const unsigned char* cursor, int* remaining, int32_t* value);
const unsigned char* awIffDecodeByte(const unsigned char* cursor, int* remaining, unsigned char* value);

// An empty polymorphic member the file objects carry.
class awIffFileExtension {
public:
    virtual ~awIffFileExtension();
};

// The operations both widths share; the width picks the engine's layout.
class awIffFileWidth : public awIffFile {
public:
    ~awIffFileWidth() override;
    bool Open(const char* name, const char* mode, int a, int b) override;
    bool Reopen(const char* name, const char* mode) override;
    bool IsOpen() override;
    bool HasError() override;
    int Close() override;
    int Abandon() override;
    int Flush() override;
    int Seek(int64_t offset, int whence) override;
    int64_t Tell() override;
    int Size() override;
    void SetDeleteOnClose(bool on) override;
    bool NoDecompress() override;
    int ReadRaw(void* buffer, int n) override;
    int Read(void* buffer, int n) override;
    void* ReadBytes(int n) override;
    int UnreadRaw(const void* data, int n) override;
    int UnreadInChunk(const void* data, int n) override;
    int WriteRaw(const void* data, int n) override;
    int Write(const void* data, int n) override;
    void* ReserveOutput(int n) override;
    int WriteOutput(int n) override;
    void* Resize(int delta) override;
    int ReadChunkHeader(awIffTag* tag, int32_t* size) override;
    int SkipChunk() override;
    void* ReadChunkData(int n) override;
    int BeginChunk(awIffTag tag) override;
    int BeginChunk(awIffTag tag, int32_t size) override;
    int EndChunk() override;
    void* ReadChunk(awIffTag* tag, int32_t* size) override;
    void* ReadChunkAlloc(awIffTag* tag, int32_t* size) override;
    int WriteChunk(awIffTag tag, int32_t size, const void* data) override;
    void* ReadPrefixedChunk(awIffTag* tag, int32_t* size, int32_t* prefix) override;
    void* ReadPrefixedChunkAlloc(awIffTag* tag, int32_t* size, int32_t* prefix) override;
    int WritePrefixedChunk(awIffTag tag, int32_t size, const void* data, int32_t prefix) override;
    void* ReserveChunk(awIffTag tag, int32_t size) override;
    int CommitChunk(int32_t size) override;
    int EnterGroup(awIffTag* groupTag, awIffTag* type) override;
    int LeaveGroup() override;
    int BeginGroup(awIffTag groupTag, awIffTag type) override;
    int EndGroup() override;
    int SkipGroup() override;
    char* ReadLine(char* buffer, int size) override;
    int WriteText(const char* text, int length) override;
    int WriteText(const char* text) override;
    int MemoryStats(int* overhead) override;
    awIffTag GroupTag(int kind) override;
    void SetUserFlags(int value) override;
    int GetUserFlags() override;
    int Parse() override;
    int BufferWrite(const void* data, int n) override;
    int FlushBuffer(int index, bool leaveOpen) override;
    int FlushBuffers(bool final) override;

    FlStream* Stream() const { return fStream; }

protected:
    explicit awIffFileWidth(int32_t width);
    awIffFileWidth(int32_t width, const char* name, const char* mode, int a, int b);
    void InstallStream(FlStream* stream);

    FlStream* fStream = nullptr;
    awIffFileExtension fExtension;
    int32_t fUserFlags = 0;

private:
    int64_t DownSize(int32_t size) const;
    int32_t UpSize(int64_t size) const;
    bool& InGroup() const;
    int FailedCheck(const char* expression, int line) const;

    int32_t fWidth;
};

// The engine on a stream directly, in one width; the first argument has
// no effect. Reached as awIffFile4::BeginChunkOn, awIffFile8::... .
template <int32_t Width>
class awIffForwarders {
public:
    static int BeginChunkOn(void* unused, FlStream* stream, awIffTag tag, int32_t size);
    static int EndChunkOn(void* unused, FlStream* stream);
    static int WriteChunkOn(void* unused, FlStream* stream, awIffTag tag, int32_t size, const void* data);
    static int WritePrefixedChunkOn(void* unused, FlStream* stream, awIffTag tag, int32_t size, const void* data,
                                    int32_t prefix);
    static int BeginGroupOn(void* unused, FlStream* stream, awIffTag groupTag, awIffTag type);
    static int EndGroupOn(void* unused, FlStream* stream);
    static int ReadChunkHeaderOn(void* unused, FlStream* stream, awIffTag* tag, int32_t* size);
    static void* ReadChunkOn(void* unused, FlStream* stream, awIffTag* tag, int32_t* size);
    static int EnterGroupOn(void* unused, FlStream* stream, awIffTag* groupTag, awIffTag* type);
    static int SkipGroupOn(void* unused, FlStream* stream);
};
extern template class awIffForwarders<4>;
extern template class awIffForwarders<8>;

class awIffFile4 : public awIffFileWidth, public awIffForwarders<4> {
public:
    awIffFile4();
    awIffFile4(const char* name, const char* mode, int a, int b);
    // Installs a stream without opening anything; the object owns it.
    virtual void SetStream(FlStream* stream);

    // Copies one item from source to destination: 0, 1 when the source's
    // level has ended, or the error code of a failing read or write.
    static int Copy(awIffFile4* source, awIffFile4* destination);
};

class awIffFile8 : public awIffFileWidth, public awIffForwarders<8> {
public:
    awIffFile8();
    awIffFile8(const char* name, const char* mode, int a, int b);
};
