// Container, generic-node, binding-table, binding-operator and layered
// texture records of the ZEV 6 Objects section, with the files containers
// and binding tables embed. Embedded names stay inside the media folder: a
// template name that would leave it writes nothing.

#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_container_templates.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_shading_field_readers.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_node.h"

#include <string>

// Fills containers, binding tables, binding operators and layered textures from the record current
// in the attached field file. The first three begin with ReadVersionedProperties and stop if it
// fails; the layered texture reads its version itself and its properties last. Each field or block
// that opens is closed again before the next is looked for, which keeps the shared field file at
// the record's level.
bool Zev6FileReader::ReadContainer(ZevContainer* container)
{
    if (!ReadVersionedProperties(container))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    ZevString templatePath;
    const bool extracted = Zev7ReadContainerTemplateFields(file, mIOSettings, *mManager, *container, templatePath);
    // A path that was found is stored even if the call above returned false; that result alone
    // decides what the caller hears.
    if (!templatePath.IsEmpty())
        container->TemplatePath.Set(templatePath);
    return extracted;
}

bool Zev6FileReader::ReadBindingTable(ZevBindingTable* table)
{
    if (!ReadVersionedProperties(table))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadBindingEntries(file, *table);
    // With extraction off the binding entries are still read and the table counts as read; the
    // "File" fields and both URL properties are left alone.
    if (!Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true))
        return true;
    std::string absoluteList;
    std::string relativeList;
    bool extractedAny = false;
    const int files = file.FieldGetInstanceCount("File");
    for (int i = 0; i < files; ++i) {
        if (!file.FieldReadBegin("File"))
            break;
        if (file.FieldReadBlockBegin()) {
            ZevString absolute(file.FieldReadNamedString("Filename", ""));
            ZevString relative(file.FieldReadNamedString("RelativeFilename", ""));
            if (Zev7ExtractRecordContent(file, mIOSettings, absolute, relative)) {
                // The separator goes before every entry but the first, so two files give "a|b" in
                // both lists and the positions stay paired. The flag, not the string, is tested
                // because an extracted name may be empty.
                if (extractedAny) {
                    absoluteList += '|';
                    relativeList += '|';
                }
                absoluteList += absolute.Buffer();
                relativeList += relative.Buffer();
                extractedAny = true;
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    // When nothing was extracted, the URLs that came with the properties stay.
    if (extractedAny) {
        table->DescAbsoluteURL.Set(ZevString(absoluteList.c_str()));
        table->DescRelativeURL.Set(ZevString(relativeList.c_str()));
    }
    return true;
}

bool Zev6FileReader::ReadBindingOperator(ZevBindingOperator* bindingOperator)
{
    if (!ReadVersionedProperties(bindingOperator))
        return false;
    Zev7ReadBindingEntries(*mFieldFile, *bindingOperator);
    return true;
}

bool Zev6FileReader::ReadLayeredTexture(ZevLayeredTexture* texture)
{
    if (!texture || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("Version", 100);
    // The list has exactly the values present; the alphas come from the
    // textures once they are connected.
    if (file.FieldReadBegin("BlendModes")) {
        const int count = file.FieldReadGetValueCount();
        // A negative count or a failed resize skips the values, but the field is still closed
        // below.
        if (count >= 0 && texture->mInputs.Resize(count)) {
            for (int i = 0; i < count; ++i)
                texture->mInputs[i] = {Zev7BlendModeFromFile(file.FieldReadInt()), 1.0};
        }
        file.FieldReadEnd();
    }
    ReadObjectProperties(texture, file, true);
    return true;
}
