/*
 * Ties the TRC, MCD/AOA and C3D formats to the generic marker reader and writer through a set of
 * small subclasses. A static Create builds the plug-in from a creation record, CreateDocument
 * hands back an opened document or null, and SetDefaultOptions writes format-specific choices into
 * the shared mIOSettings. Opening goes through one template helper, so ownership and failure work
 * alike for the three document types. The C3D classes add steps of their own: the reader needs its
 * document in mDocument before its defaults run, and the writer checks the scene's frame range
 * against 16-bit frame numbers.
 */
#include "scene/formats/motion/zev_marker_plugins.h"

#include "scene/core/zev_status.h"
#include "scene/formats/motion/zev_aoa_document.h"
#include "scene/formats/motion/zev_c3d_document.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_trc_document.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace {

namespace marker_options = zev_motion_options;

// The document opened in the mode, or null (and destroyed) when it is not.
template <typename Document>
ZevMotionDocument* OpenMarkerDocument(const char* path, const char* mode, ZevIOSettings* c3dSettings = nullptr)
{
    // The caller owns the document that comes back; on failure it is deleted here, so null leaves
    // nothing to free.
    Document* document = new Document();
    // Resolved at compile time, so the other document types need no SetIOSettings. The settings go
    // in before Open so that they are already in place while the file is opened.
    if constexpr (std::is_same_v<Document, ZevC3dDocument>)
        document->SetIOSettings(c3dSettings);
    // A null path fails here without reaching Open.
    if (!path || !document->Open(path, mode)) {
        delete document;
        return nullptr;
    }
    return document;
}

// Switches on just the listed options, overwriting what they held; others keep their values. Null
// settings are left alone, so callers need no check of their own.
void SetMarkerOptionsTrue(ZevIOSettings* settings, std::initializer_list<const char*> paths)
{
    if (!settings)
        return;
    for (const char* path : paths)
        settings->SetBoolProp(path, true);
}

} // namespace

TrcFileReader::TrcFileReader(ZevManager& manager, int id, ZevStatus& status) : ZevMotionFileReader(manager, id, status)
{
    mDescription = "Motion Analysis TRC File Importer";
    mFormatName = "TRC";
}

ZevFileReader* TrcFileReader::Create(const ZevReaderCreation& creation)
{
    return new TrcFileReader(creation.manager, creation.id, creation.status);
}

ZevMotionDocument* TrcFileReader::CreateDocument(const char* path)
{
    return OpenMarkerDocument<ZevTrcDocument>(path, "r");
}

bool TrcFileReader::SetDefaultOptions()
{
    // Without settings this does nothing, and the method still reports success.
    SetMarkerOptionsTrue(mIOSettings, {marker_options::kImportAsOpticalSegments,
                                       marker_options::kImportOccludedToLastValid});
    return true;
}

// The flag changes only the description and format name; both variants read through the same
// document type.
McdAoaFileReader::McdAoaFileReader(ZevManager& manager, int id, ZevStatus& status, bool mcd)
    : ZevMotionFileReader(manager, id, status)
{
    mDescription = mcd ? "Superfluo MCD File Importer" : "Adaptive Optics AOA File Importer";
    mFormatName = mcd ? "MCD" : "AOA";
}

ZevFileReader* McdAoaFileReader::Create(const ZevReaderCreation& creation)
{
    // Variant 0 gives the AOA names, any other value the MCD names.
    return new McdAoaFileReader(creation.manager, creation.id, creation.status, creation.variant != 0);
}

ZevMotionDocument* McdAoaFileReader::CreateDocument(const char* path)
{
    return OpenMarkerDocument<ZevAoaDocument>(path, "r");
}

bool McdAoaFileReader::SetDefaultOptions()
{
    // Unlike the TRC and C3D readers, this one also turns on the exact-zero option.
    SetMarkerOptionsTrue(mIOSettings, {marker_options::kImportAsOpticalSegments, marker_options::kImportExactZero,
                                       marker_options::kImportOccludedToLastValid});
    return true;
}

C3dFileReader::C3dFileReader(ZevManager& manager, int id, ZevStatus& status) : ZevMotionFileReader(manager, id, status)
{
    mDescription = "Vicon C3D File Importer";
    mFormatName = "C3D";
}

ZevFileReader* C3dFileReader::Create(const ZevReaderCreation& creation)
{
    return new C3dFileReader(creation.manager, creation.id, creation.status);
}

ZevMotionDocument* C3dFileReader::CreateDocument(const char* path)
{
    // C3D is a binary format, hence the "b" in the mode. The settings are passed along because
    // this document type takes them before opening.
    return OpenMarkerDocument<ZevC3dDocument>(path, "rb", mIOSettings);
}

bool C3dFileReader::SetDefaultOptions()
{
    SetMarkerOptionsTrue(mIOSettings, {marker_options::kImportAsOpticalSegments,
                                       marker_options::kImportOccludedToLastValid, marker_options::kImportActorPrefix});
    // The cast is unchecked: mDocument must be non-null and come from this class's CreateDocument.
    // The call stands outside the helper's null check, so it runs even without settings.
    static_cast<ZevC3dDocument*>(mDocument)->ApplyTimecodeStart();
    return true;
}

TrcFileWriter::TrcFileWriter(ZevManager& manager, int id, ZevStatus& status) : ZevMotionFileWriter(manager, id, status)
{
    mDescription = "Motion Analysis TRC File Exporter";
}

ZevFileWriter* TrcFileWriter::Create(const ZevWriterCreation& creation)
{
    return new TrcFileWriter(creation.manager, creation.id, creation.status);
}

ZevMotionDocument* TrcFileWriter::CreateDocument(const char* path)
{
    return OpenMarkerDocument<ZevTrcDocument>(path, "w");
}

bool TrcFileWriter::SetDefaultOptions()
{
    // Both options are forced off, replacing earlier values; with no settings the step is skipped
    // and the result is still true.
    if (mIOSettings) {
        mIOSettings->SetBoolProp(marker_options::kExportGapsAsValid, false);
        mIOSettings->SetBoolProp(marker_options::kExportFromGlobalPosition, false);
    }
    return true;
}

McdAoaFileWriter::McdAoaFileWriter(ZevManager& manager, int id, ZevStatus& status, bool mcd)
    : ZevMotionFileWriter(manager, id, status)
{
    mDescription = mcd ? "Superfluo MCD File Exporter" : "Adaptive Optics AOA File Exporter";
}

ZevFileWriter* McdAoaFileWriter::Create(const ZevWriterCreation& creation)
{
    // The same variant rule as the reader's: nonzero picks the MCD description.
    return new McdAoaFileWriter(creation.manager, creation.id, creation.status, creation.variant != 0);
}

ZevMotionDocument* McdAoaFileWriter::CreateDocument(const char* path)
{
    return OpenMarkerDocument<ZevAoaDocument>(path, "w");
}

bool McdAoaFileWriter::SetDefaultOptions()
{
    return marker_options::GetBool(mIOSettings, marker_options::kExportFromGlobalPosition, false);
}

C3dFileWriter::C3dFileWriter(ZevManager& manager, int id, ZevStatus& status) : ZevMotionFileWriter(manager, id, status)
{
    mDescription = "Vicon C3D File Exporter";
}

ZevFileWriter* C3dFileWriter::Create(const ZevWriterCreation& creation)
{
    return new C3dFileWriter(creation.manager, creation.id, creation.status);
}

ZevMotionDocument* C3dFileWriter::CreateDocument(const char* path)
{
    return OpenMarkerDocument<ZevC3dDocument>(path, "wb", mIOSettings);
}

bool C3dFileWriter::SetDefaultOptions()
{
    if (mIOSettings) {
        mIOSettings->SetBoolProp(marker_options::kExportGapsAsValid, false);
        // Set to true while its two neighbours are cleared, so an earlier choice of the other C3D
        // number format does not survive this call.
        mIOSettings->SetBoolProp(marker_options::kExportC3dRealFormat, true);
        mIOSettings->SetBoolProp(marker_options::kExportFromGlobalPosition, false);
    }
    return true;
}

bool C3dFileWriter::PreprocessScene(ZevScene& scene)
{
    const ZevMotionExportRange range = ZevGetMotionExportRange(mIOSettings, scene, 0.0);
    const int count = range.count;
    const ZevTime start = range.start;
    const double rate = range.rate;
    // The start time becomes a frame number: 2 seconds at 120 frames a second gives 240.
    const double x = start.GetSeconds() * rate;
    const double whole = std::floor(x);
    // Rounds to the nearest frame, halves upward: 2.5 becomes 3, and -0.3 becomes 0 and so still
    // passes the lower bound.
    const double rounded = x - whole < 0.5 ? whole : whole + 1.0;
    // Out-of-range doubles are refused before the conversion.
    if (count >= 1 && std::isfinite(rounded) && rounded >= 0.0 && rounded <= 65535.0) {
        const int64_t first = static_cast<int64_t>(rounded);
        // Summed in 64 bits, since a large count added to the first frame could overflow an int.
        // From frame 240, a count of 65296 ends at 65535 and passes; one more frame is refused.
        const int64_t last = first + count - 1;
        if (last <= 65535)
            return true;
    }
    // Reached by an empty range, a non-finite or out-of-range start, and a last frame too high;
    // all share this one status.
    mStatus->SetCode(ZevStatus::kUnknownError, "Vicon C3D only support frame range [0, 65536]");
    return false;
}
