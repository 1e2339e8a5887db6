#pragma once

// Texts an element gets only as its document is saved, written straight to
// the file from where their values lie: a document of millions of numbers
// then never stands whole in memory (each text in fresh pages, copied again
// by the save). The element holds a reference ("&zev-late-text-7;") that
// the save replaces by the text; saved without its late texts, the
// reference is what the file holds.

#include <libxml/tree.h>

#include <cstddef>

// Where the save's bytes go on.
class ZevXmlTextOutput {
public:
    // The most room one call may ask for.
    static constexpr size_t kMostRoom = 4096;

    virtual ~ZevXmlTextOutput() = default;
    // Room for `length` bytes (at most kMostRoom) where the output goes on;
    // null once writing failed.
    virtual char* Room(size_t length) = 0;
    // The first `length` bytes of the room given last are the output's next.
    virtual void Commit(size_t length) = 0;
    virtual bool Failed() const = 0;
    // False once writing failed.
    bool Write(const char* bytes, size_t length);
};

class ZevXmlLateTexts {
public:
    virtual ~ZevXmlLateTexts() = default;
    // Writes late text `number`; false when there is no such text or it
    // cannot be written (the save then fails).
    virtual bool WriteText(int number, ZevXmlTextOutput& output) = 0;
};

// Appends to the element a reference to late text `number` (from 0); the
// reference node, or null when none could be made. A text written so must
// hold no markup character: it is not escaped.
xmlNode* ZevXmlAddLateTextReference(xmlNode* element, int number);

// The bytes a save hands over, passed on with each late-text reference
// replaced by its text; a reference the save's pieces cut in two is joined.
class ZevXmlLateTextFilter {
public:
    ZevXmlLateTextFilter(ZevXmlLateTexts& texts, ZevXmlTextOutput& output) : mTexts(texts), mOutput(output) {}
    // False when the output failed or a text could not be written.
    bool Write(const char* bytes, size_t length);
    // Passes on what was held back as a possible reference.
    bool Finish();

private:
    enum class Reference { kNone, kCut, kWhole };
    // Whether the bytes start with a reference, a part of one, or neither.
    static Reference Read(const char* bytes, size_t length, int& number, size_t& used);
    bool Scan(const char* bytes, size_t length);

    ZevXmlLateTexts& mTexts;
    ZevXmlTextOutput& mOutput;
    // The start of a reference a piece ended in; room for the longest.
    char mHeld[32] = {};
    size_t mHeldLength = 0;
};
