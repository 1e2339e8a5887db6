#pragma once

// Option tables: one row per group or option, added in order to an IO
// settings object. The common groups and every built-in format's options
// are declared this way.

#include "scene/core/zev_property.h"

#include <cstddef>
#include <cstdint>

class ZevIOSettings;

namespace ZevIOOptionRows {

enum class Kind { RootGroup, Group, Option, OptionWithLimits };
enum class ValueKind { None, Bool, Int, Double, String };

struct Default {
    ValueKind kind = ValueKind::None;
    bool boolean = false;
    int integer = 0;
    double number = 0.0;
    const char* text = nullptr;
};

constexpr Default None() { return {}; }
constexpr Default Bool(bool value) { return {ValueKind::Bool, value, 0, 0.0, nullptr}; }
constexpr Default Int(int value) { return {ValueKind::Int, false, value, 0.0, nullptr}; }
constexpr Default Double(double value) { return {ValueKind::Double, false, 0, value, nullptr}; }
constexpr Default Text(const char* value) { return {ValueKind::String, false, 0, 0.0, value}; }

constexpr bool Y = true;
constexpr bool N = false;


// One option or group. The parent path is relative to the settings root; a
// row whose parent is missing is skipped, which is how optional blocks stay
// out when the group they belong to was not created.
struct Row {
    const char* parent;
    const char* name;
    Kind kind;
    const char* dataType;
    const char* label;
    Default value = None();
    bool shown = true;
    bool saved = true;
    bool enabled = true;
    uint32_t extraFlags = 0;
    const char* const* items = nullptr;
    const char* textAfter = nullptr;
};

constexpr Row Group(const char* parent, const char* name, const char* label, bool shown, bool saved, bool enabled,
                    uint32_t extraFlags = 0)
{
    return {parent, name, Kind::Group, "KString", label, None(), shown, saved, enabled, extraFlags};
}

constexpr Row Option(const char* parent, const char* name, const char* dataType, const char* label, Default value,
                     bool shown, bool saved, bool enabled, uint32_t extraFlags = 0,
                     const char* const* items = nullptr, const char* textAfter = nullptr)
{
    return {parent, name, Kind::Option, dataType, label, value, shown, saved, enabled, extraFlags, items, textAfter};
}

constexpr Row Limited(const char* parent, const char* name, const char* label, double value)
{
    return {parent, name, Kind::OptionWithLimits, "Number", label, Double(value), Y, Y, Y};
}

// Flags set after a row's builder, never cleared.
inline constexpr uint32_t kRootGroupFlag = 0x80000;
inline constexpr uint32_t kUiStateFlag = 0x40000;
inline constexpr uint32_t kUiPresentationFlag = 0x100000;
inline constexpr uint32_t kBoolGroupFlag = 0x20000;
inline constexpr uint32_t kAutomaticFlag = 0x200000;

// Adds one row under its parent; invalid when the parent is missing.
ZevProperty AddRow(ZevIOSettings& settings, const Row& row);
// Each row, then its extra flags, enum items and text.
void AddRows(ZevIOSettings& settings, const Row* rows, size_t count);
// The same with every row's parent replaced by the given path.
void AddRowsUnder(ZevIOSettings& settings, const char* parent, const Row* rows, size_t count);

template <size_t Count>
void AddRows(ZevIOSettings& settings, const Row (&rows)[Count])
{
    AddRows(settings, rows, Count);
}

} // namespace ZevIOOptionRows
