/*
 * Turns option table rows into groups and options of an IO settings object. Each row is built
 * under its parent first and then given its flags, enum items and text. Rows are handled in table
 * order, so a group must stand before the rows that name it as parent.
 */
#include "scene/io/zev_io_option_rows.h"

#include "scene/core/zev_data_type_registry.h"
#include "scene/io/zev_io_settings.h"

namespace ZevIOOptionRows {

ZevProperty AddRow(ZevIOSettings& settings, const Row& row)
{
    const ZevDataType& type = ZevGetDataTypeFromName(row.dataType);
    // A root group has no parent to look up, so it returns before that test; its shown, saved and
    // enabled values are not used here.
    if (row.kind == Kind::RootGroup)
        return settings.AddGroup(row.name, type, row.label);

    const ZevProperty parent = settings.GetProperty(row.parent);
    if (!parent.IsValid())
        return ZevProperty();
    if (row.kind == Kind::Group)
        return settings.AddSubGroup(parent, row.name, type, row.label, row.shown, row.saved, row.enabled);

    // Storage matching each value type the rows use.
    const bool boolean = row.value.boolean;
    const int32_t integer = row.value.integer;
    const double number = row.value.number;
    const ZevString text(row.value.text);
    // The settings take the default as an untyped pointer, so it must point at a local of the
    // matching type, alive until the call below. A row without a default passes null.
    const void* value = nullptr;
    switch (row.value.kind) {
    case ValueKind::None: break;
    case ValueKind::Bool: value = &boolean; break;
    case ValueKind::Int: value = &integer; break;
    case ValueKind::Double: value = &number; break;
    case ValueKind::String: value = &text; break;
    }
    if (row.kind == Kind::OptionWithLimits) {
        // Every limited row gets the range 0 to 1; the row has no fields for other limits.
        const double minimum = 0.0;
        const double maximum = 1.0;
        return settings.AddOptionWithLimits(parent, row.name, type, row.label, value, &minimum, &maximum, row.shown,
                                            row.saved, row.enabled);
    }
    return settings.AddOption(parent, row.name, type, row.label, value, row.shown, row.saved, row.enabled);
}

namespace {

void AddRowWithExtras(ZevIOSettings& settings, const Row& row)
{
    ZevProperty property = AddRow(settings, row);
    if (!property.IsValid())
        return;
    if (row.extraFlags)
        property.ModifyFlag(row.extraFlags, true);
    if (row.items) {
        // The item list must end with a null pointer, which is what stops this loop.
        for (const char* const* item = row.items; *item; ++item)
            property.AddEnumValue(*item);
    }
    if (row.textAfter)
        property.Set(ZevString(row.textAfter));
}

} // namespace

void AddRows(ZevIOSettings& settings, const Row* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        AddRowWithExtras(settings, rows[i]);
}

void AddRowsUnder(ZevIOSettings& settings, const char* parent, const Row* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // The table is const and may be shared, so the parent is replaced in a copy.
        Row row = rows[i];
        row.parent = parent;
        AddRowWithExtras(settings, row);
    }
}

} // namespace ZevIOOptionRows
