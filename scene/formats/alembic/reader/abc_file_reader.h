#pragma once

// Reader of Alembic archives: a thin adapter from the reader interface to
// the installed Alembic scene import back end, which opens the archive and
// builds the scene. It reports into the status it is given (the
// importer's), like every other reader.

#include "scene/io/zev_file_reader.h"

class AbcSceneImportBackend;
struct ZevReaderCreation;

class AbcFileReader : public ZevFileReader {
public:
    // Makes the back end (mode 1) through the installed factory; without
    // one the reader opens nothing.
    AbcFileReader(ZevManager& manager, int id, ZevStatus& status);
    ~AbcFileReader() override;

    // The built-in plug-in's creator.
    static ZevFileReader* Create(const ZevReaderCreation& creation);

    // Always 1, 0, 0.
    void GetVersion(int& major, int& minor, int& revision) override;
    using ZevFileReader::FileOpen;
    // Code 1 when no back end is available or the back end says why the
    // archive did not open; plain false after FileClose.
    bool FileOpen(const char* fileName) override;
    // Drops the back end: the reader cannot open again.
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    // A null document: code 1 "Invalid document handle". A document that is
    // not a scene, or no back end: false without a status.
    bool Read(ZevDocument* document) override;

private:
    AbcSceneImportBackend* mBackend = nullptr;
    bool mClosed = false;
};
