#pragma once

// The group codes a record of a sequence holds: those every entity may give
// (handle, layer, colour, owner, ...) and extended data, and a VERTEX its
// own (location, widths, bulge, flags, the polyface numbers 71 to 74, its
// identifier). Any other is a code damaged: a face's 74 turned into 78
// loses a corner unseen, a SEQEND's next code 0 turned into 1 swallows the
// entity after it.

class DxfHeldCodes {
public:
    enum class Record { kVertex, kSequenceEnd };
    explicit DxfHeldCodes(Record record) : mRecord(record) {}

    // Whether the record's next group belongs in it; groups inside an
    // application group (between "102 {NAME" and "102 }") all do.
    bool Holds(int code, const char* value);

private:
    Record mRecord;
    bool mInApplicationGroup = false;
};
