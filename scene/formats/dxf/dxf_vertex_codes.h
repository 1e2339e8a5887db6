#pragma once

// The group codes a VERTEX record holds: its own (location, widths, bulge,
// flags, the polyface numbers 71 to 74, its identifier), those every entity
// may give (handle, layer, colour, owner, ...), and extended data. Any other
// is a code damaged: a face's 74 turned into 78 loses a corner unseen.

class DxfVertexCodes {
public:
    // Whether the record's next group belongs in it; groups inside an
    // application group (between "102 {NAME" and "102 }") all do.
    bool Holds(int code, const char* value);

private:
    bool mInApplicationGroup = false;
};
