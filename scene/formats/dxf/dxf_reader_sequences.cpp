// The sequences of records that follow an entity up to its SEQEND: a
// POLYLINE's VERTEX records, an INSERT's ATTRIB records.
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/formats/dxf/dxf_held_codes.h"

#include <cstring>
#include <string>

namespace {

// Where a section, a block or the drawing ends: what follows a sequence that
// lost its SEQEND, read by the pass that holds its owner.
bool IsDxfPassEnd(const char* word)
{
    return std::strcmp(word, "ENDSEC") == 0 || std::strcmp(word, "ENDBLK") == 0 || std::strcmp(word, "EOF") == 0 ||
           std::strcmp(word, "SECTION") == 0;
}

} // namespace

bool DxfFileReader::ReadSequence(DamageNote& misplaced, const std::function<bool(int64_t)>& readMember)
{
    const char* member = misplaced.member.c_str();
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    for (;;) {
        // The code-0 group after the owner or the record before.
        if (!ReadGroup(code, value))
            return false;
        const int64_t start = mGroups.GroupStart();
        if (std::strcmp(value, "SEQEND") == 0)
            return ReadSequenceEnd(misplaced);
        if (std::strcmp(value, member) == 0) {
            if (!readMember(start))
                return false;
            continue;
        }
        // A record or the SEQEND misspelt, or a record's code turned into 0.
        // What a record of the sequence follows took a record's place and is
        // passed over; before anything else the sequence ends (its SEQEND
        // lost, or this is it), and the pass reads what stands there.
        if (misplaced.entity < 0) {
            misplaced.entity = start;
            misplaced.word = value;
        } else {
            ++misplaced.more;
        }
        bool memberFollows = false;
        if (!IsDxfPassEnd(value)) {
            if (!ReadEntityGroups([](int, const char*) {}))
                return false;
            const int64_t next = mGroups.Tell();
            if (!ReadGroup(code, value))
                return false;
            memberFollows = std::strcmp(value, member) == 0;
            if (memberFollows && !mGroups.Seek(next))
                return false;
        }
        if (!memberFollows)
            return mGroups.Seek(start);
    }
}

bool DxfFileReader::ReadSequenceEnd(const DamageNote& sequence)
{
    // A group no SEQEND holds: the next record's code 0 damaged, the
    // record read as the SEQEND's groups.
    DamageNote stray;
    stray.kind = DamageNote::Kind::kStrayGroup;
    stray.owner = sequence.owner;
    stray.member = "SEQEND";
    stray.ownerStart = sequence.ownerStart;
    DxfHeldCodes held(DxfHeldCodes::Record::kSequenceEnd);
    const bool read = ReadEntityGroups([&](int code, const char* value) {
        if (!held.Holds(code, value))
            NoteStrayGroup(stray, mGroups.GroupStart(), code);
    });
    if (read && stray.entity >= 0)
        SayDamage(stray);
    return read;
}

void DxfFileReader::NoteStrayGroup(DamageNote& stray, int64_t at, int code)
{
    if (stray.entity < 0) {
        stray.entity = at;
        stray.word = std::to_string(code);
    } else {
        ++stray.more;
    }
}

bool DxfFileReader::ReadAttributes(int64_t insert)
{
    DamageNote misplaced;
    misplaced.owner = "INSERT";
    misplaced.member = "ATTRIB";
    misplaced.ownerStart = insert;
    // Attributes are text: they give no meshes, and are counted so.
    const bool read = ReadSequence(misplaced, [&](int64_t) {
        Skip("ATTRIB");
        return ReadEntityGroups([](int, const char*) {});
    });
    if (read && misplaced.entity >= 0)
        SayDamage(misplaced);
    return read;
}

bool DxfFileReader::PassOverEntity(const char* word)
{
    if (std::strcmp(word, "VERTEX") != 0) {
        Skip(word);
        return true;
    }
    // VERTEX records outside a sequence: their POLYLINE's code 0 was
    // damaged, its groups read as the entity before's.
    DamageNote lost;
    lost.kind = DamageNote::Kind::kLostOwner;
    lost.entity = mGroups.GroupStart();
    if (mNamedPolyline > mEntityBefore && mNamedPolyline < lost.entity) {
        lost.entity = mNamedPolyline;
        lost.word = std::to_string(mNamedPolylineCode);
    }
    lost.ownerStart = lost.entity;
    int code = 0;
    char value[DxfGroupReader::kLineSize];
    for (lost.more = 1;; ++lost.more) {
        if (!ReadEntityGroups([](int, const char*) {}))
            return false;
        const int64_t next = mGroups.Tell();
        if (!ReadGroup(code, value))
            return false;
        if (std::strcmp(value, "VERTEX") == 0)
            continue;
        // Its SEQEND goes with it; anything else is the pass's to read.
        if (std::strcmp(value, "SEQEND") == 0 ? !ReadEntityGroups([](int, const char*) {}) : !mGroups.Seek(next))
            return false;
        break;
    }
    SayDamage(lost);
    return true;
}
