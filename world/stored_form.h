#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "world/component_store.h"
#include "world/component_types.h"
#include "world/little_endian.h"

// The bytes a store keeps for one component mask of one type:
//  raw types: the records back to back, each exactly as laid out in memory;
//  serialised types: a u64 count, then each record's ISerialization Write.
namespace world {

static_assert(std::endian::native == std::endian::little,
              "raw records are stored as laid out in memory, which saved worlds define as little-endian");

template <class T>
std::string EncodeStoredForm(const std::vector<T>& records) {
  if constexpr (kStoredRaw<T>) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
  } else {
    std::ostringstream out;
    WriteLittleEndian(out, uint64_t(records.size()));
    for (const T& record : records) record.Write(out);
    return std::move(out).str();
  }
}

// Raw: as many whole records as the bytes hold; trailing bytes are ignored.
// Serialised: at most the stored count, stopping at the first record whose
// Read runs out of data (that record is dropped). Nothing is
// allocated beyond what the bytes can back.
template <class T>
std::vector<T> DecodeStoredForm(std::string_view bytes) {
  std::vector<T> records;
  if constexpr (kStoredRaw<T>) {
    records.resize(bytes.size() / sizeof(T));
    if (!records.empty()) std::memcpy(static_cast<void*>(records.data()), bytes.data(), records.size() * sizeof(T));
  } else {
    std::istringstream in{std::string(bytes)};
    uint64_t count = 0;
    if (!ReadLittleEndian(in, count)) return records;
    for (uint64_t i = 0; i < count; ++i) {
      T record;
      record.Read(in);
      if (in.fail()) break;
      records.push_back(std::move(record));
      if (in.eof()) break;  // whole, but nothing can follow it
    }
  }
  return records;
}

// The region save's step for one cache: its records under its mask, or the
// mask erased when the cache is empty. False when the store refused.
template <class T>
bool WriteStoredForm(ComponentStore& store, uint64_t mask, const std::vector<T>& records) {
  if (records.empty()) {
    store.Erase(mask);
    return true;
  }
  if constexpr (kStoredRaw<T>)
    return store.Write(mask, records.data(), records.size() * sizeof(T), 1.0f);
  else
    return store.Write(mask, EncodeStoredForm(records), 1.0f);
}

// The records stored under the mask; none when it has no bytes or they
// cannot be read.
template <class T>
std::vector<T> ReadStoredForm(ComponentStore& store, uint64_t mask) {
  uint64_t size = store.GetDataSize(mask);
  if constexpr (kStoredRaw<T>) {
    if (size % sizeof(T) == 0) {  // the usual case: straight into the records
      if (!store.DataFileHolds(mask)) return {};
      std::vector<T> records(size / sizeof(T));
      uint64_t read = 0;
      if (!store.Read(mask, records.data(), read)) return {};
      return records;
    }
  }
  std::string bytes;
  if (!store.Read(mask, bytes)) return {};
  return DecodeStoredForm<T>(bytes);
}

}  // namespace world
