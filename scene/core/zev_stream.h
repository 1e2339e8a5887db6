#pragma once

// A user stream: what an application hands to an importer or exporter in
// place of a path, and what the off-load peripheral writes its blocks to.

#include <cstdint>

class ZevStream {
public:
    enum State {
        eClosed = 0,
        eOpen = 1,
        // The content was discarded.
        eEmpty = 2,
    };

    virtual ~ZevStream() = default;

    virtual int GetState() = 0;
    // The data is the stream's own argument, handed through unchanged.
    virtual bool Open(void* data) = 0;
    virtual bool Close() = 0;
    // Ends the stream's use of its content.
    virtual bool Discard() = 0;
    // Bytes written / read; 0 at the end or on failure.
    virtual uint64_t Write(const void* data, uint64_t size) = 0;
    virtual uint64_t Read(void* buffer, uint64_t size) = 0;
    // One line (its end kept) or, with stopAtWhitespace, one word. Reads a
    // byte at a time through Read; null when the stream ended before any
    // byte was stored, or when size leaves no room for a byte.
    virtual char* ReadString(char* buffer, int size, bool stopAtWhitespace);
    // Plug-in ids suited to the stream, -1 for none.
    virtual int GetReaderId() = 0;
    virtual int GetWriterId() = 0;
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t GetPosition() = 0;
    virtual bool SetPosition(int64_t position) = 0;
    // 0 for none.
    virtual int GetError() = 0;
    virtual void ClearError() = 0;
};
