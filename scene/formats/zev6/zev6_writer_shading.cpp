// Shading object records of a ZEV 6 file: materials, file and layered
// textures, implementations, binding tables (with their description files
// embedded when asked) and binding operators. The record contents are the
// ZEV 7 writer's where the two forms agree.

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_record_contents.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether an option anywhere below the skipped-properties option holds
// the name.
bool Zev6EmbeddingSkipsProperty(const ZevProperty& parent, const char* name)
{
    // Goes depth first through the children and their subtrees and stops at the first match. The
    // parent's own value is not compared.
    for (ZevProperty child = parent.GetChild(); child.IsValid(); child = child.GetSibling()) {
        // The type is tested before the value is read as a string, so options of other types are
        // passed over, though their children are still searched.
        if (child.GetPropertyDataType().GetType() == ZevGetBuiltInDataType(ZevBuiltInDataType::KString).GetType() &&
            std::strcmp(child.Get<ZevString>().Buffer(), name) == 0)
            return true;
        if (Zev6EmbeddingSkipsProperty(child, name))
            return true;
    }
    return false;
}

} // namespace

// Writes a whole record of the plainest form: header, version and properties. When the header is
// refused it returns false with nothing opened.
bool Zev6FileWriter::WriteVersionedRecord(ZevObject* object, const char* typeName)
{
    if (!object || !WriteObjectHeader(object, typeName))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(object);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Writes the content only. WriteMaterials opens and closes the record around it, whereas the
// texture and binding methods below frame their own.
bool Zev6FileWriter::WriteMaterial(ZevSurfaceMaterial* material)
{
    if (!material)
        return false;
    // The callback lets the shared ZEV 7 code put the properties in ZEV 6 form at the place it
    // chooses, with the progress step included.
    Zev7WriteMaterialContent(*mFieldFile, *material,
                             [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}

// Collects the materials first and then writes one record each. A material whose header is refused
// is skipped without ending the loop.
bool Zev6FileWriter::WriteMaterials(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevSurfaceMaterial::ClassId, document, list);
    ZevStreamFieldFile& file = *mFieldFile;
    for (const Zev7CollectedObject& entry : list) {
        auto* material = static_cast<ZevSurfaceMaterial*>(entry.object);
        if (!WriteObjectHeader(material, "Material"))
            continue;
        file.FieldWriteBlockBegin();
        WriteMaterial(material);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

// Frames the shared ZEV 7 texture content with a ZEV 6 header. False means that no record was
// begun.
bool Zev6FileWriter::WriteTexture(ZevFileTexture* texture)
{
    if (!texture || !WriteObjectHeader(texture, "Texture"))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    Zev7WriteTextureContent(file, *texture,
                            [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Its result tells WriteTextures and WriteLayeredTextures whether to remember the texture as
// written.
bool Zev6FileWriter::WriteLayeredTexture(ZevLayeredTexture* texture)
{
    if (!texture || !WriteObjectHeader(texture, "LayeredTexture"))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    Zev7WriteLayeredTextureContent(file, *texture, false,
                                   [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Writes layered and file textures in the order they were collected; a texture that is neither
// gets no record. The list of layered textures is restarted here for WriteLayeredTextures to use
// later.
bool Zev6FileWriter::WriteTextures(ZevDocument* document)
{
    mLayeredTexturesWritten.clear();
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevTexture::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list) {
        if (ZevLayeredTexture* layered = ZevLayeredTexture::Cast(entry.object)) {
            // Only textures that were really written are remembered, so one whose header was
            // refused is tried again by WriteLayeredTextures.
            if (WriteLayeredTexture(layered))
                mLayeredTexturesWritten.push_back(layered);
        } else if (ZevFileTexture* texture = ZevFileTexture::Cast(entry.object)) {
            WriteTexture(texture);
        }
    }
    return true;
}

// Writes the layered textures that WriteTextures has not. It depends on that method having run for
// the same document before, since the list is not cleared here.
bool Zev6FileWriter::WriteLayeredTextures(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevLayeredTexture::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list) {
        const auto& written = mLayeredTexturesWritten;
        // Compares object pointers, not names, so two textures with equal names are both written.
        if (std::find(written.begin(), written.end(), entry.object) != written.end())
            continue;
        if (WriteLayeredTexture(static_cast<ZevLayeredTexture*>(entry.object)))
            mLayeredTexturesWritten.push_back(entry.object);
    }
    return true;
}

// Implementations need nothing beyond the versioned record, so the shared method does all the
// work.
bool Zev6FileWriter::WriteImplementations(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevImplementation::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list)
        WriteVersionedRecord(entry.object, "Implementation");
    return true;
}

// Writes a binding table and, in a binary file with the EMBEDDED option on, the description files
// it points to. False means the header was refused or a file couldn't be embedded; in the second
// case the record is still complete and closed.
bool Zev6FileWriter::WriteBindingTable(ZevBindingTable* table)
{
    if (!table || !WriteObjectHeader(table, "BindingTable"))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    const ZevProperty relativeUrl = table->FindProperty("DescRelativeURL");
    const ZevProperty absoluteUrl = table->FindProperty("DescAbsoluteURL");
    const bool bothUrls = relativeUrl.IsValid() && absoluteUrl.IsValid();
    // Fills in a missing relative URL from the absolute one. This has to come before the
    // properties are written, or the record would lack it, and the table keeps the new value
    // afterwards.
    if (bothUrls && table->DescRelativeURL.Get().IsEmpty() && !table->DescAbsoluteURL.Get().IsEmpty())
        table->DescRelativeURL.Set(ZevString(file.GetRelativeFilePath(table->DescAbsoluteURL.Get().Buffer())));
    WriteObjectPropertiesReportingProgress(table);
    Zev7WriteBindingEntries(file, *table);

    bool embedding = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|EMBEDDED", false) && file.IsBinary();
    // Naming either URL property among the skipped ones turns embedding off for the whole table,
    // even if the files would be reached through the other.
    if (embedding && mIOSettings) {
        const ZevProperty skipped = mIOSettings->GetProperty("Export|AdvOptGrp|Zev|Embedded_Skipped_Properties");
        if (skipped.IsValid() && ((relativeUrl.IsValid() &&
                                   Zev6EmbeddingSkipsProperty(skipped, relativeUrl.GetHierarchicalName().Buffer())) ||
                                  (absoluteUrl.IsValid() &&
                                   Zev6EmbeddingSkipsProperty(skipped, absoluteUrl.GetHierarchicalName().Buffer()))))
            embedding = false;
    }
    bool result = true;
    if (embedding) {
        // The absolute URLs are preferred, and the relative ones serve only when there are none.
        // The reference is bound to one of the two locals above, which outlive it.
        const ZevProperty& urls =
            ZevExternalRefResolver::GetUrlCount(table->DescAbsoluteURL) > 0 ? absoluteUrl : relativeUrl;
        const int count = urls.IsValid() ? ZevExternalRefResolver::GetUrlCount(urls) : 0;
        file.FieldWriteNamedInt("Version", 100);
        for (int i = 0; i < count; ++i) {
            file.FieldWriteBegin("File");
            file.FieldWriteBlockBegin();
            ZevString path;
            // A URL that can't be resolved leaves an empty File record and does not make the
            // result false.
            if (mManager->GetExternalRefResolver().GetResolvedUrl(urls, i, path) && !path.IsEmpty()) {
                file.FieldWriteNamedString("Filename", path.Buffer());
                file.FieldWriteNamedString("RelativeFilename", file.GetRelativeFilePath(path.Buffer()));
                file.FieldWriteBegin("Content");
                // The file test comes first, so embedding isn't tried on a path that is no regular
                // file. A failure is only noted: Content is closed as usual and the loop goes on
                // to the next URL.
                if (!Zev7IsRegularFile(path.Buffer()) || !file.FieldWriteEmbeddedFile(path.Buffer(), path.Buffer()))
                    result = false;
                file.FieldWriteEnd();
            }
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return result;
}

// Goes through all the tables of the document, and one that fails does not stop the ones after it.
bool Zev6FileWriter::WriteBindingTables(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevBindingTable::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list)
        WriteBindingTable(static_cast<ZevBindingTable*>(entry.object));
    return true;
}

// Frames the shared ZEV 7 content of a binding operator, with the properties again supplied
// through the callback.
bool Zev6FileWriter::WriteBindingOperator(ZevBindingOperator* op)
{
    if (!op || !WriteObjectHeader(op, "BindingOperator"))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    Zev7WriteBindingRecordContent(file, *op,
                                  [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Collects by class like the methods above, which is what makes the static cast valid.
bool Zev6FileWriter::WriteBindingOperators(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevBindingOperator::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list)
        WriteBindingOperator(static_cast<ZevBindingOperator*>(entry.object));
    return true;
}
