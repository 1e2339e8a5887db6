// Shading object records on writing.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_old_material_properties.h"
#include "scene/formats/zev7/zev7_record_contents.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>

namespace {

// The built-in material classes go without a subtype: the reader knows
// them from "ShadingModel".
const char* Zev7MaterialSubtype(const ZevSurfaceMaterial& material)
{
    // Ids are compared for equality, not by derivation. Any id other than these three, even that
    // of a class built on one of them, gets its own type name as subtype.
    const ZevClassId classId = material.GetClassId();
    if (classId == ZevSurfaceMaterial::ClassId || classId == ZevSurfaceLambert::ClassId ||
        classId == ZevSurfacePhong::ClassId)
        return "";
    return material.GetTypeName();
}

// Two values have names of their own. Every other value, including one added to the enum later,
// comes out as "None" until it gets a case here.
const char* Zev7AlphaSourceName(int source)
{
    switch (source) {
    case ZevTexture::eRGBIntensity: return "RGB_Intensity";
    case ZevTexture::eBlack: return "Alpha_Black";
    default: return "None";
    }
}

// Both numbers go into one field, x before y, so a reader gets them by position.
void Zev7WriteDoublePair(ZevFieldFile& file, const char* name, const ZevVector2& pair)
{
    file.FieldWriteBegin(name);
    file.FieldWriteDouble(pair[0]);
    file.FieldWriteDouble(pair[1]);
    file.FieldWriteEnd();
}

// The comparison is exact, with no tolerance: 0.5 against 0.5000001 counts as different and makes
// the caller write the field. The cost of a tiny difference is one more field, not a lost value.
bool Zev7SamePair(const ZevVector2& a, const ZevVector2& b)
{
    return a[0] == b[0] && a[1] == b[1];
}

} // namespace

// Writes the body of a material record without its header or block. A value equal to the
// template's is left out, so the output depends on the template as well as on the material.
void Zev7WriteMaterialContent(ZevStreamFieldFile& file, ZevSurfaceMaterial& material,
                              const Zev7RecordPropertiesWriter& properties)
{
    file.FieldWriteNamedInt("Version", 102);
    const ZevSurfaceMaterial* templateMaterial = ZevSurfaceMaterial::Cast(material.GetPropertyTemplateObject());
    // Without a template there is nothing to fall back on, so ShadingModel and MultiLayer are both
    // written. The null test comes first and guards the dereference in the comparison.
    if (!templateMaterial || !material.ShadingModel.CompareValue(templateMaterial->ShadingModel))
        file.FieldWriteNamedString("ShadingModel", material.ShadingModel.Get().ToLower().Buffer());
    if (!templateMaterial || !material.MultiLayer.CompareValue(templateMaterial->MultiLayer))
        file.FieldWriteNamedInt("MultiLayer", material.MultiLayer.Get() ? 1 : 0);
    // These three calls belong together in this order. The old-style properties must be on the
    // material before the callback runs if it is to write them, and the value returned here tells
    // the destroy call what was created. An early return added in between would leave them on the
    // caller's material.
    const unsigned created = Zev7CreateOldMaterialProperties(material, templateMaterial);
    properties(&material);
    Zev7DestroyOldMaterialProperties(material, created);
}

// The subtype is computed from *material inside the condition, which is sound because the null
// test short-circuits first. On false no block has been begun. On success the block is closed
// here, and the last FieldWriteEnd closes the field that WriteObjectHeader began.
bool Zev7FileWriter::WriteMaterial(ZevSurfaceMaterial* material)
{
    if (!material || !WriteObjectHeader(material, "Material", Zev7MaterialSubtype(*material)))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    Zev7WriteMaterialContent(file, *material,
                             [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Writes the body of a texture record as differences from the referenced texture. Each value is
// tested on its own, so a texture that changes just its scaling gets "Version", its properties and
// "ModelUVScaling". With no referenced texture every field is written, even those whose text is
// empty.
void Zev7WriteTextureContent(ZevStreamFieldFile& file, ZevFileTexture& written,
                             const Zev7RecordPropertiesWriter& properties)
{
    ZevFileTexture* texture = &written;
    // A field equal to the referenced texture's is left to it.
    ZevFileTexture* other = ZevFileTexture::Cast(texture->GetPropertyTemplateObject());
    // Text is compared byte by byte, so a change of case counts as a difference. When other is
    // null the result is true before theirs is looked at, so the empty strings that callers pass
    // in that case are mere placeholders.
    const auto differs = [other](const ZevString& mine, const ZevString& theirs) {
        return !other || std::strcmp(mine.Buffer(), theirs.Buffer()) != 0;
    };
    if (differs(texture->GetTextureType(), other ? other->GetTextureType() : ZevString()))
        file.FieldWriteNamedString("Type", texture->GetTextureType().Buffer());
    file.FieldWriteNamedInt("Version", 202);
    if (differs(texture->GetNameWithPrefix(), other ? other->GetNameWithPrefix() : ZevString()))
        file.FieldWriteNamedString("TextureName", texture->GetNameWithPrefix().Buffer());
    properties(texture);
    // An empty media name stays empty instead of turning into a bare "Video::" that names no
    // object. A media called "clip" is compared and written with the prefix.
    const auto mediaOf = [](const ZevFileTexture& of) {
        return of.GetMediaName()[0] ? ZevManager::PrefixName("Video::", of.GetMediaName()) : ZevString();
    };
    if (differs(mediaOf(*texture), other ? mediaOf(*other) : ZevString()))
        file.FieldWriteNamedString("Media", mediaOf(*texture).Buffer());
    // Both names pass through the same conversion before they are compared. Two raw names that
    // convert to the same written name therefore count as equal, and the field is left out.
    const ZevString fileName = ZevWrittenMediaFileName(texture->GetFileName());
    const ZevString otherFileName = other ? ZevWrittenMediaFileName(other->GetFileName()) : ZevString();
    if (differs(fileName, otherFileName))
        file.FieldWriteNamedString("FileName", fileName.Buffer());
    // The relative paths are derived from the converted names, not from the raw ones, so
    // "RelativeFilename" stays in step with "FileName".
    const ZevString relative = file.GetRelativeFilePath(fileName.Buffer());
    const ZevString otherRelative = other ? ZevString(file.GetRelativeFilePath(otherFileName.Buffer())) : ZevString();
    if (differs(relative, otherRelative))
        file.FieldWriteNamedString("RelativeFilename", relative.Buffer());
    // A pair is written whole. With (0.5, 0) here and (0, 0) in the referenced texture, both 0.5
    // and 0 go out although one of them is unchanged.
    if (!other || !Zev7SamePair(texture->GetUVTranslation(), other->GetUVTranslation()))
        Zev7WriteDoublePair(file, "ModelUVTranslation", texture->GetUVTranslation());
    if (!other || !Zev7SamePair(texture->GetUVScaling(), other->GetUVScaling()))
        Zev7WriteDoublePair(file, "ModelUVScaling", texture->GetUVScaling());
    // The enum values are compared, not their written names, so two different values that both map
    // to "None" still cause the field to be written.
    if (!other || texture->GetAlphaSource() != other->GetAlphaSource())
        file.FieldWriteNamedString("Texture_Alpha_Source", Zev7AlphaSourceName(texture->GetAlphaSource()));
    // The four numbers are read once, and their order here is the order in the file. One
    // difference writes them all: 0, 0, 16, 0 against four zeros gives the full 0, 0, 16, 0.
    const int cropping[4] = {texture->GetCroppingFirst(), texture->GetCroppingSecond(), texture->GetCroppingThird(),
                             texture->GetCroppingFourth()};
    if (!other || cropping[0] != other->GetCroppingFirst() || cropping[1] != other->GetCroppingSecond() ||
        cropping[2] != other->GetCroppingThird() || cropping[3] != other->GetCroppingFourth()) {
        file.FieldWriteBegin("Cropping");
        for (int value : cropping)
            file.FieldWriteInt(value);
        file.FieldWriteEnd();
    }
}

// Framed like WriteMaterial, but the header is called without a subtype.
bool Zev7FileWriter::WriteTexture(ZevFileTexture* texture)
{
    if (!texture || !WriteObjectHeader(texture, "Texture"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    Zev7WriteTextureContent(file, *texture,
                            [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Each entry becomes a field of its own with four strings in fixed order: source, its type,
// destination, its type. An empty table writes nothing.
void Zev7WriteBindingEntries(ZevStreamFieldFile& file, ZevBindingTableBase& table)
{
    for (uint64_t i = 0; i < table.GetEntryCount(); ++i) {
        const ZevBindingTableEntry& entry = table.GetEntry(i);
        file.FieldWriteBegin("Entry");
        file.FieldWriteString(entry.GetSource());
        // The flag picks the side: true gives the type of the source just written, false below
        // that of the destination.
        file.FieldWriteString(entry.GetEntryType(true));
        file.FieldWriteString(entry.GetDestination());
        file.FieldWriteString(entry.GetEntryType(false));
        file.FieldWriteEnd();
    }
}

// The properties go out before the entries, so the "Entry" fields close the record.
void Zev7WriteBindingRecordContent(ZevStreamFieldFile& file, ZevBindingTableBase& table,
                                   const Zev7RecordPropertiesWriter& properties)
{
    file.FieldWriteNamedInt("Version", 100);
    properties(&table);
    Zev7WriteBindingEntries(file, table);
}

// Shared by tables and operators, which differ just in recordKind. A null pointer stays null when
// converted to the base class, so the test here also covers both callers.
bool Zev7FileWriter::WriteBindingTableRecord(ZevBindingTableBase* table, const char* recordKind)
{
    if (!table || !WriteObjectHeader(table, recordKind))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    Zev7WriteBindingRecordContent(file, *table,
                                  [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteBindingTable(ZevBindingTable* table)
{
    return WriteBindingTableRecord(table, "BindingTable");
}

bool Zev7FileWriter::WriteBindingOperator(ZevBindingOperator* op)
{
    return WriteBindingTableRecord(op, "BindingOperator");
}

// For records that hold a version number and properties and nothing else. The field name of the
// version is a parameter because the callers do not agree on it.
bool Zev7FileWriter::WriteVersionedPropertiesRecord(ZevObject* object, const char* recordKind, const char* versionName)
{
    if (!object || !WriteObjectHeader(object, recordKind))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt(versionName, 100);
    WriteObjectPropertiesReportingProgress(object);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteImplementation(ZevImplementation* implementation)
{
    return WriteVersionedPropertiesRecord(implementation, "Implementation", "Version");
}

// Its version goes under the record's own name.
bool Zev7FileWriter::WriteProceduralTexture(ZevProceduralTexture* texture)
{
    return WriteVersionedPropertiesRecord(texture, "ProceduralTexture", "ProceduralTexture");
}

// The number and the fields must agree: 101 goes with an "Alphas" field, 100 goes without one.
// Both are chosen by the same flag, so change them together.
void Zev7WriteLayeredTextureContent(ZevStreamFieldFile& file, ZevLayeredTexture& texture, bool alphas,
                                    const Zev7RecordPropertiesWriter& properties)
{
    file.FieldWriteNamedInt("LayeredTexture", alphas ? 101 : 100);
    properties(&texture);
    file.FieldWriteBegin("BlendModes");
    // Modes and alphas are two separate lists matched by position, so both loops must walk mInputs
    // in the same order. Three inputs give three modes and, if asked for, three alphas. With no
    // inputs the fields are still written, but empty.
    for (const ZevLayeredTexture::InputData& input : texture.mInputs)
        file.FieldWriteInt(input.mBlendMode);
    file.FieldWriteEnd();
    if (alphas) {
        file.FieldWriteBegin("Alphas");
        for (const ZevLayeredTexture::InputData& input : texture.mInputs)
            file.FieldWriteDouble(input.mAlpha);
        file.FieldWriteEnd();
    }
}

// Alphas came with 7.2 files (export versions after ZEV201100).
bool Zev7FileWriter::WriteLayeredTexture(ZevLayeredTexture* texture)
{
    if (!texture || !WriteObjectHeader(texture, "LayeredTexture"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    // The test is strictly greater: export version 201100 itself gives number 100 and no alphas,
    // while 201200 gives 101 with them.
    Zev7WriteLayeredTextureContent(file, *texture, GetExportVersionNumber() > 201100,
                                   [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}
