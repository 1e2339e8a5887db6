#pragma once

// Reader of zip archives: unpacks the archive safely into a private folder
// and hands the first unpacked file that another registered reader accepts
// to a nested importer. It parses nothing itself. Archives nested in
// archives are followed to a fixed depth. The working folder never changes:
// every path is used whole.

#include "scene/formats/zip/zip_unpack.h"
#include "scene/io/zev_file_reader.h"

struct ZevReaderCreation;

class ZipContainerReader : public ZevFileReader {
public:
    // Archives inside archives are opened up to this depth (the outermost
    // counts as one).
    static constexpr int kMaxNesting = 3;

    // The extraction folder is where the private unpack folder is made; the
    // system's temporary folder when empty.
    ZipContainerReader(ZevManager& manager, int id, ZevStatus& status, const char* extractionFolder);
    ~ZipContainerReader() override;

    // The built-in plug-in's creator: the importer's embedding extraction
    // folder becomes the reader's.
    static ZevFileReader* Create(const ZevReaderCreation& creation);

    using ZevFileReader::FileOpen;
    // Unpacks and selects the first file a nested importer initialises
    // with. A failure leaves code 1 and why in the status, the reader
    // closed and nothing unpacked on disk.
    bool FileOpen(const char* fileName) override;
    // Forgets the archive and the extraction folder; the unpacked files stay
    // until the process ends.
    bool FileClose() override;
    bool IsFileOpen() override { return mExtraction != nullptr; }
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    // Imports the selected file through a nested importer with the
    // manager's IO settings; its failure is reported here. A success with
    // other scene files in the archive names the one read and those left
    // out (code 0), and passes on what the inner reader reported.
    bool Read(ZevDocument* document) override;

    // Full path of the selected unpacked file; "" when none.
    const char* GetSelectedFile() const { return mSelectedFile.Buffer(); }
    // Null while no archive is open.
    const ZipExtractionList* GetExtraction() const { return mExtraction; }

private:
    // The registry's reader for the path's extension; -1 when none.
    int ReaderIdOf(const char* path) const;
    void DropExtraction(bool removeFiles);
    // What a successful read says: the file read and the scene files left
    // out, when there are any, then the inner reader's report; "" when
    // there is nothing to say.
    ZevString ChoiceReport(const char* innerReport) const;

    ZipExtractionList* mExtraction = nullptr;
    ZevString mExtractionFolder;
    ZevString mSelectedFile;
};
