#pragma once

// What start-up puts into the importer's and exporter's slots for the
// ZEV 7 reader and writer.

struct ZevReaderCreation;
struct ZevWriterCreation;
class ZevFileReader;
class ZevFileWriter;

ZevFileReader* Zev7CreateFileReader(const ZevReaderCreation& creation);
// The creation's variant is the file format: 0 ASCII, 1 binary, 2 enciphered.
ZevFileWriter* Zev7CreateFileWriter(const ZevWriterCreation& creation);
