/*
 * Reads a scene out of a zip archive by unpacking it into a folder and handing one unpacked file
 * to another reader, found through the manager's plugin registry. FileOpen has to come first: it
 * unpacks, tries the files in list order until a nested importer accepts one, and keeps the
 * outcome in mExtraction and mSelectedFile. Read works from these two with a fresh importer and
 * reports the readable files that were passed over. Both calls count their depth per thread, since
 * an inner file may itself be an archive.
 */
#include "scene/formats/zip/zip_container_reader.h"

#include "scene/formats/zip/zip_unpacked_folders.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"

namespace {

// How many zip opens or reads run on this thread, one inside the other.
thread_local int gZipNestingDepth = 0;

// Counts for as long as it lives, so early returns lower the depth again. Copying is barred
// because a copy would decrement without having incremented.
class ZipNestingGuard {
public:
    ZipNestingGuard() { ++gZipNestingDepth; }
    ~ZipNestingGuard() { --gZipNestingDepth; }
    ZipNestingGuard(const ZipNestingGuard&) = delete;
    ZipNestingGuard& operator=(const ZipNestingGuard&) = delete;
    // The depth already includes this guard, so kMaxNesting levels pass and the next one is
    // refused.
    bool TooDeep() const { return gZipNestingDepth > ZipContainerReader::kMaxNesting; }
};

// A nested importer that unpacks embedded files into the archive's folder.
class NestedZipImporter {
public:
    // Creation may yield null. Test the object as a bool before using the arrow, which does no
    // check.
    NestedZipImporter(ZevManager& manager, const char* folder) : mImporter(ZevImporter::Create(&manager, ""))
    {
        if (mImporter)
            mImporter->SetEmbeddingExtractionFolder(folder);
    }
    ~NestedZipImporter()
    {
        if (mImporter)
            mImporter->Destroy();
    }
    // The destructor destroys the importer, so two copies would destroy it twice.
    NestedZipImporter(const NestedZipImporter&) = delete;
    NestedZipImporter& operator=(const NestedZipImporter&) = delete;
    ZevImporter* operator->() const { return mImporter; }
    explicit operator bool() const { return mImporter != nullptr; }

private:
    ZevImporter* mImporter;
};

} // namespace

ZipContainerReader::ZipContainerReader(ZevManager& manager, int id, ZevStatus& status, const char* extractionFolder)
    : ZevFileReader(manager, id, status), mExtractionFolder(extractionFolder ? extractionFolder : "")
{
}

ZipContainerReader::~ZipContainerReader()
{
    DropExtraction(false);
}

ZevFileReader* ZipContainerReader::Create(const ZevReaderCreation& creation)
{
    return new ZipContainerReader(creation.manager, creation.id, creation.status,
                                  creation.importer.GetEmbeddingExtractionFolder());
}

// Gives -1 both when there is no registry and when no reader knows the file, so callers need just
// one test.
int ZipContainerReader::ReaderIdOf(const char* path) const
{
    const ZevIOPluginRegistry* registry = mManager->GetIOPluginRegistry();
    int id = -1;
    if (!registry || !registry->DetectReaderFileFormat(path, id))
        return -1;
    return id;
}

// Ends the hold on an unpacked archive. With true the folder is removed now; with false it is left
// for removal at exit, so the unpacked files outlast this reader. Calling it with nothing unpacked
// is harmless, which lets the other methods call it freely.
void ZipContainerReader::DropExtraction(bool removeFiles)
{
    if (mExtraction && removeFiles)
        ZipRemoveUnpackedFolder(mExtraction->mFolder);
    else if (mExtraction)
        ZipRemoveUnpackedFolderAtExit(mExtraction->mFolder);
    delete mExtraction;
    mExtraction = nullptr;
    mSelectedFile = "";
}

bool ZipContainerReader::FileOpen(const char* fileName)
{
    // Opening a second archive without closing the first must not leak the old list or keep its
    // selected file.
    DropExtraction(false);
    if (!fileName || !*fileName) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Cannot open zip archive");
        return false;
    }
    ZipNestingGuard nesting;
    if (nesting.TooDeep()) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Zip archives nested too deeply: %s", fileName);
        return false;
    }
    mExtraction = new ZipExtractionList();
    if (!ZipUnpackArchive(fileName, mExtractionFolder, *mExtraction, GetStatus())) {
        DropExtraction(false);
        return false;
    }

    NestedZipImporter nested(*mManager, mExtraction->mFolder);
    bool selected = false;
    // The first file that has a reader and initializes wins, so the list order decides. This
    // importer is a probe and goes away on return; what remains is the name in mSelectedFile.
    for (int i = 0; nested && !selected && i < mExtraction->mFiles.GetCount(); ++i) {
        mSelectedFile = mExtraction->mFiles.GetStringAt(i);
        const int id = ReaderIdOf(mSelectedFile);
        selected = id >= 0 && nested->Initialize(mSelectedFile, id, GetIOSettings());
    }
    if (!selected) {
        // Nothing from this archive will be used, so the folder goes at once. The call also clears
        // mSelectedFile, which the loop left on the last file it tried.
        DropExtraction(true);
        GetStatus().SetCode(ZevStatus::kUnknownError, "No readable file in zip archive %s", fileName);
        return false;
    }
    return true;
}

bool ZipContainerReader::FileClose()
{
    DropExtraction(false);
    mExtractionFolder = "";
    return true;
}

bool ZipContainerReader::GetReadOptions(bool)
{
    return true;
}

bool ZipContainerReader::Read(ZevDocument* document)
{
    if (!document) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    if (!mExtraction) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Cannot access file content");
        return false;
    }
    if (mSelectedFile.IsEmpty()) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Unsupported file content");
        return false;
    }
    // The guard in FileOpen ended with that call, so the depth is counted afresh here.
    ZipNestingGuard nesting;
    if (nesting.TooDeep()) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Zip archives nested too deeply: %s", mSelectedFile.Buffer());
        return false;
    }
    NestedZipImporter nested(*mManager, mExtraction->mFolder);
    const int id = ReaderIdOf(mSelectedFile);
    bool imported = false;
    if (nested && id >= 0 && nested->Initialize(mSelectedFile, id, mManager->GetIOSettings()))
        imported = nested->Import(document, false);
    // The nested status is copied while its importer still exists. If that status shows no error,
    // or there is no importer, a general message is set instead.
    if (!imported) {
        // A failure is never passed on as a silent false.
        if (nested && nested->GetStatus().IsError())
            GetStatus() = nested->GetStatus();
        else
            GetStatus().SetCode(ZevStatus::kUnknownError, "Cannot import %s", mSelectedFile.Buffer());
        return false;
    }
    // The text travels with a success code, so callers see a note and not an error. It is passed
    // through "%s" because file names may contain percent signs.
    const ZevString report = ChoiceReport(nested->GetStatus().GetErrorText());
    if (!report.IsEmpty())
        GetStatus().SetCode(ZevStatus::kSuccess, "%s", report.Buffer());
    return true;
}

// With a.zev read, b.zev also readable and c.txt unknown to the registry, this gives "read a.zev;
// left out b.zev" and the closing remark. It is empty if nothing was left out and the nested
// importer had nothing to say.
ZevString ZipContainerReader::ChoiceReport(const char* innerReport) const
{
    // Names as the archive has them, without the private unpack folder.
    const ZevString folder = mExtraction ? mExtraction->mFolder + "/" : ZevString();
    // The folder ends in a slash, so a path in a folder whose name merely starts the same is not
    // cut.
    const auto inArchive = [&folder](const ZevString& path) {
        return path.Left(folder.GetLength()) == folder ? path.Mid(folder.GetLength()) : path;
    };
    ZevString leftOut;
    for (int i = 0; mExtraction && i < mExtraction->mFiles.GetCount(); ++i) {
        const ZevString path = mExtraction->mFiles.GetStringAt(i);
        // Only the reader id is asked for here, so a file that FileOpen tried and could not
        // initialize is listed as left out too.
        if (path == mSelectedFile || ReaderIdOf(path) < 0)
            continue;
        leftOut += leftOut.IsEmpty() ? "" : ", ";
        leftOut += inArchive(path);
    }
    ZevString report;
    if (!leftOut.IsEmpty()) {
        report = "read ";
        report += inArchive(mSelectedFile);
        report += "; left out ";
        report += leftOut;
        report += " (an archive gives one scene: the first file a reader opens)";
    }
    if (innerReport && *innerReport) {
        if (!report.IsEmpty())
            report += "; ";
        report += inArchive(mSelectedFile);
        report += ": ";
        report += innerReport;
    }
    return report;
}
