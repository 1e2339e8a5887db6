/*
 * Checks the element children of a fixed set of parents against the names a table allows them, and
 * turns the strangers into error messages for the reader. Note finds the parent's row, keeps the
 * first unknown child of that row as a finished sentence and counts the later ones; Say hands over
 * one message per row and then clears everything. The row index ties the parts together, since it
 * selects both the table entry and the slot in mEntries. The sentences are built while the tree is
 * at hand, so Say does not go back to the nodes.
 */
#include "scene/formats/collada/collada_unknown_elements.h"

#include "scene/formats/collada/collada_file_reader.h"
#include "scene/formats/collada/collada_list_losses.h"

#include "scene/core/zev_xml_text.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The parents whose children the reader reads, and every element the
// format lets them hold (read or not); "within" names the grandparent a
// parent of a common name must have.
struct ColladaKnownChildren {
    const char* parent;
    const char* within;
    // Slots a row leaves out are null, and the look-up skips them. The "animation" row fills all
    // six, so a longer row needs a larger array here.
    const char* children[6];
};

// A row's position is its kind, which also sets the order in which Say reports.
const ColladaKnownChildren kKnownChildren[] = {
    // A renamed "instance_visual_scene" would leave the document without
    // its scene.
    {"scene", "COLLADA", {"instance_physics_scene", "instance_visual_scene", "instance_kinematics_scene", "extra"}},
    {"vertices", nullptr, {"input", "extra"}},
    {"triangles", nullptr, {"input", "p", "extra"}},
    {"polylist", nullptr, {"input", "vcount", "p", "extra"}},
    {"polygons", nullptr, {"input", "p", "ph", "extra"}},
    {"lines", nullptr, {"input", "p", "extra"}},
    {"linestrips", nullptr, {"input", "p", "extra"}},
    {"trifans", nullptr, {"input", "p", "extra"}},
    {"tristrips", nullptr, {"input", "p", "extra"}},
    {"technique_common", "bind_material", {"instance_material"}},
    {"animation", nullptr, {"asset", "animation", "source", "sampler", "channel", "extra"}},
    {"sampler", nullptr, {"input"}},
    {"joints", nullptr, {"input", "extra"}},
    {"vertex_weights", nullptr, {"input", "vcount", "v", "extra"}},
    {"targets", nullptr, {"input", "extra"}},
    {"animation_clip", nullptr, {"asset", "instance_animation", "instance_formula", "extra"}},
    // The channels of an effect's shading model: a colour, a texture or a
    // parameter; a number or a parameter.
    {"emission", nullptr, {"color", "texture", "param"}},
    {"ambient", nullptr, {"color", "texture", "param"}},
    {"diffuse", nullptr, {"color", "texture", "param"}},
    {"specular", nullptr, {"color", "texture", "param"}},
    {"reflective", nullptr, {"color", "texture", "param"}},
    {"transparent", nullptr, {"color", "texture", "param"}},
    {"shininess", nullptr, {"float", "param"}},
    {"reflectivity", nullptr, {"float", "param"}},
    {"transparency", nullptr, {"float", "param"}},
    {"index_of_refraction", nullptr, {"float", "param"}},
};

constexpr int kKnownParents = static_cast<int>(sizeof kKnownChildren / sizeof kKnownChildren[0]);

// Every element the reader reads is asked about: the first bytes rule out
// most names before a whole comparison.
bool SameName(const char* a, const char* b) { return a[0] == b[0] && std::strcmp(a, b) == 0; }

// Gives the row of the parent's name, or -1 when its children are not looked at. A row whose
// grandparent does not fit is passed over and the search goes on: "technique_common" gives 9 below
// "bind_material" and -1 below "source".
int ColladaParentKind(const xmlNode* parent)
{
    const char* name = ZevPlainText(parent->name);
    for (int kind = 0; kind < kKnownParents; ++kind) {
        const ColladaKnownChildren& known = kKnownChildren[kind];
        if (!SameName(known.parent, name))
            continue;
        // The type is tested before the name because the parent of the root element is the
        // document node, not an element.
        if (!known.within || (parent->parent && parent->parent->type == XML_ELEMENT_NODE &&
                              std::strcmp(ZevPlainText(parent->parent->name), known.within) == 0))
            return kind;
    }
    return -1;
}

bool ColladaKnownChild(const ColladaKnownChildren& known, const char* name)
{
    for (const char* child : known.children) {
        if (child && SameName(child, name))
            return true;
    }
    return false;
}

// Gives "<triangles>" for a row without a grandparent and "<scene> in <COLLADA>" for one with it.
ZevString ColladaParentNamed(const ColladaKnownChildren& known)
{
    ZevString text = ZevString("<") + known.parent + ">";
    if (known.within)
        text += ZevString(" in <") + known.within + ">";
    return text;
}

} // namespace

// mEntries has kKindCount slots and is indexed by row, so a row added without raising the constant
// would be written past its end.
static_assert(kKnownParents == ColladaUnknownElements::kKindCount, "one entry per kind of parent");

void ColladaUnknownElements::Note(const xmlNode* parent)
{
    const int kind = parent && parent->type == XML_ELEMENT_NODE ? ColladaParentKind(parent) : -1;
    if (kind < 0)
        return;
    const ColladaKnownChildren& known = kKnownChildren[kind];
    Entry& entry = mEntries[kind];
    bool counted = false;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || ColladaKnownChild(known, ZevPlainText(child->name)))
            continue;
        // The parent enters the set at its first unknown child only, so parents without one take
        // no room. When it is there already, an earlier call has counted all its children and this
        // one stops.
        if (!counted && !mParents.Insert(parent, true).inserted)
            return;
        counted = true;
        // The first sentence of a kind stands for all parents of that kind; later finds, in this
        // parent or another, only raise the count.
        if (!entry.first.IsEmpty()) {
            ++entry.more;
            continue;
        }
        const char* name = ZevPlainText(child->name);
        char line[32];
        std::snprintf(line, sizeof line, "%ld", ColladaSupport::LineOf(child));
        entry.first = ZevString("<") + ColladaListTally::Word(name, name + std::strlen(name)) + "> at line " + line +
                      " is no element of " + ColladaParentNamed(known) + ": it is left out";
    }
}

void ColladaUnknownElements::Say(ColladaFileReader& reader)
{
    for (int kind = 0; kind < kKindCount; ++kind) {
        const Entry& entry = mEntries[kind];
        if (entry.first.IsEmpty())
            continue;
        ZevString text = entry.first;
        // Three unknown children in "triangles" elements give the first sentence and " (and 2 more
        // unknown elements in <triangles> elements)".
        if (entry.more > 0) {
            char more[32];
            std::snprintf(more, sizeof more, "%lld", entry.more);
            text += ZevString(" (and ") + more + " more unknown element" + (entry.more > 1 ? "s" : "") + " in " +
                    ColladaParentNamed(kKnownChildren[kind]) + " elements)";
        }
        reader.ReportError(text);
    }
    Clear();
}

// The set goes with the entries: a pointer left from one document could equal the address of a
// node in the next and hide that node's unknown children.
void ColladaUnknownElements::Clear()
{
    for (Entry& entry : mEntries)
        entry = Entry();
    mParents.Clear();
}
