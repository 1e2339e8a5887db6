/*
 * Converts between integer modes and the strings stored in files, using constant tables in which a
 * name's position is its mode number. Reading a name searches its table with strcmp and falls back
 * to a fixed mode; writing indexes the table after a range check. The returned pointers refer to
 * static strings, so callers never free them.
 */
#include "scene/formats/zev7/zev7_layer_names.h"

#include <cstring>

namespace {

// The functions below hard-code 5 as the last mode, so a name appended here stays unused until
// both bounds change.
const char* const kZev7MappingNames[] = {"NoMappingInformation", "ByVertice", "ByPolygonVertex",
                                         "ByPolygon",            "ByEdge",    "AllSame"};
const char* const kZev7ReferenceNames[] = {"Direct", "Index", "IndexToDirect"};
// Both directions take their bound from the table's size. Inserting a name before "Normal" would
// also require changing kZev7NormalBlendMode.
const char* const kZev7BlendNames[] = {
    "Translucent", "Add",        "Modulate",    "Modulate2",    "Over",        "Normal",     "Dissolve",
    "Darken",      "Colorburn",  "Linearburn",  "Darkercolor",  "Lighten",     "Screen\t",   "Colordodge",
    "Lineardodge", "Lightercolor", "Softlight", "Hardlight\t",  "Vividlight",  "Linearlight", "Pinlight",
    "Hardmix",     "Difference", "Exclusion",   "Subtract",     "Divide",      "Hue",        "Saturation",
    "Color",       "Luminosity", "Overlay",     "MaxBlend",
};
constexpr int kZev7NormalBlendMode = 5;

} // namespace

int MappingModeFromName(const char* name)
{
    // Slot 0 is skipped because a failed search returns 0 anyway; a null name ends the loop before
    // strcmp sees it.
    for (int mode = 1; name && mode <= 5; ++mode) {
        if (std::strcmp(name, kZev7MappingNames[mode]) == 0)
            return mode;
    }
    return 0;
}

const char* MappingModeName(int mode)
{
    return mode >= 1 && mode <= 5 ? kZev7MappingNames[mode] : kZev7MappingNames[0];
}

int ReferenceModeFromName(const char* name)
{
    for (int mode = 1; name && mode <= 2; ++mode) {
        if (std::strcmp(name, kZev7ReferenceNames[mode]) == 0)
            return mode;
    }
    return 0;
}

const char* ReferenceModeName(int mode)
{
    return mode >= 1 && mode <= 2 ? kZev7ReferenceNames[mode] : kZev7ReferenceNames[0];
}

int BlendModeFromName(const char* name)
{
    // "Translucent" (mode 0) is never read back as itself.
    for (int mode = 1; name && mode < static_cast<int>(sizeof(kZev7BlendNames) / sizeof(kZev7BlendNames[0])); ++mode) {
        if (std::strcmp(name, kZev7BlendNames[mode]) == 0)
            return mode;
    }
    return kZev7NormalBlendMode;
}

const char* BlendModeName(int mode)
{
    const int count = static_cast<int>(sizeof(kZev7BlendNames) / sizeof(kZev7BlendNames[0]));
    // With 32 names, mode 31 gives "MaxBlend", while 32 or -1 gives "Normal".
    return mode >= 0 && mode < count ? kZev7BlendNames[mode] : kZev7BlendNames[kZev7NormalBlendMode];
}
