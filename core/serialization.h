#pragma once

#include <istream>
#include <ostream>

#include "core/json_parser.h"

// Binary storage of records and components. Read fills the object from the
// bytes that its Write produced; a Read that runs out of data leaves the
// stream's eof/fail flags set so that the caller can drop the object.
class ISerialization {
 public:
  virtual void Read(std::istream& in) = 0;
  virtual void Write(std::ostream& out) const = 0;
  virtual ~ISerialization() = default;

 protected:
  ISerialization() = default;
  ISerialization(const ISerialization&) = default;
  ISerialization& operator=(const ISerialization&) = default;
};

// JSON storage of components; always the second base, after ISerialization.
class JSON {
 public:
  virtual void Import(const JsonParser& json) = 0;
  virtual JsonParser Export() const = 0;
  virtual ~JSON() = default;

 protected:
  JSON() = default;
  JSON(const JSON&) = default;
  JSON& operator=(const JSON&) = default;
};
