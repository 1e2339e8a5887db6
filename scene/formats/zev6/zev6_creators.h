#pragma once

// What start-up puts into the importer's and exporter's slots for the
// ZEV 6 reader and writer.

struct ZevReaderCreation;
struct ZevWriterCreation;
class ZevFileReader;
class ZevFileWriter;

// The creation's variant is the file format: 0 ASCII, 1 binary, 2 encrypted.
ZevFileWriter* Zev6CreateFileWriter(const ZevWriterCreation& creation);

ZevFileReader* Zev6CreateFileReader(const ZevReaderCreation& creation);
