#pragma once

// A binary field file's record built to be costly to read back when
// damaged: "Values", one-byte values every byte of which is 'C' (from
// whatever byte a walk starts in them, they read as values), and a block
// holding one "Tail" string record. The refusal tests and the refusal
// benchmark damage it alike.

#include <cstddef>
#include <cstdint>
#include <string>

class ZevFieldFile;

// Writes the record with count values at the file's current level.
void WriteOneByteValuesRecord(ZevFieldFile& file, int count);

struct OneByteValuesPlaces {
    size_t record = std::string::npos; // where its header starts
    size_t nameLength = 0;             // its name length byte
    size_t block = 0;                  // where its block starts
    uint64_t end = 0;                  // its end offset
};

// Where the record lies in the bytes of a file of 32-bit (13-byte headers)
// or 64-bit (wide) records; record is npos when it is not there.
OneByteValuesPlaces FindOneByteValuesRecord(const std::string& bytes, bool wide);
