/*
 * Settles what to do when a layer element names a mode the reader doesn't know, and words the
 * notes about it. ZevSettleReferenceMode and ZevNoteMappingMode fill a ZevLayerModeNotes while the
 * record's block is current, and ZevSayLayerModeNotes reports it afterwards.
 */
#include "scene/io/zev_layer_element_modes.h"

#include "scene/io/zev_read_connections.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

namespace {

// `"Record" names the <what> mode "text", which is none known` or, the
// field missing, `"Record" names no <what> mode`.
ZevString UnknownModeNote(ZevStreamFieldFile& file, const char* record, const char* what, const char* field,
                          const ZevLayerModeName& name)
{
    // Taken first: the text is the file's and may not outlive a look-up.
    const ZevString text = ZevQuotedInNote(name.text ? name.text : "");
    const ZevString quoted = ZevString("\"") + record + "\"";
    if (file.FieldGetInstanceCount(field) == 0)
        return quoted + " names no " + what + " mode";
    return quoted + " names the " + what + " mode " + text + ", which is none known";
}

} // namespace

int ZevSettleReferenceMode(ZevStreamFieldFile& file, const char* record, const ZevLayerModeName& name, int read,
                           const char* indexField, int withIndex, ZevLayerModeNotes& notes)
{
    if (name.known || !indexField)
        return read;
    // Built before the index field is looked up, as name.text may not outlive that look-up.
    const ZevString note = UnknownModeNote(file, record, "reference", "ReferenceInformationType", name);
    if (file.FieldGetInstanceCount(indexField) == 0)
        return read;
    // A withIndex of 1 is worded as "index", any other value as "index to direct".
    const char* how = withIndex == 1 ? "index" : "index to direct";
    notes.reference = note + ": its \"" + indexField + "\" read as " + how;
    return withIndex;
}

void ZevNoteMappingMode(ZevStreamFieldFile& file, const char* record, const ZevLayerModeName& name,
                        ZevLayerModeNotes& notes)
{
    if (name.known)
        return;
    // Overwrites an earlier mapping note, so one ZevLayerModeNotes serves one record.
    notes.mapping = UnknownModeNote(file, record, "mapping", "MappingInformationType", name) +
                    ": its values map onto no part of the geometry";
}

void ZevSayLayerModeNotes(ZevStreamFieldFile& file, ZevManager* manager, const ZevLayerModeNotes& notes)
{
    if (!manager)
        return;
    // An empty note is skipped; the mapping note is said before the reference note.
    for (const ZevString* note : {&notes.mapping, &notes.reference}) {
        if (!note->IsEmpty())
            ZevSayAtField(file, *note, *manager);
    }
}
