#pragma once

// What start-up puts into the exporter's slot for the ZEV 6 writer.

struct ZevWriterCreation;
class ZevFileWriter;

// The creation's variant is the file format: 0 ASCII, 1 binary, 2 encrypted.
ZevFileWriter* Zev6CreateFileWriter(const ZevWriterCreation& creation);
