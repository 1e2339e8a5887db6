#pragma once

// Elements the reader does not know where it reads the children of their
// parent: a renamed "input" would leave a list read by the wrong offsets, a
// renamed "instance_visual_scene" a document without its scene, a renamed
// "instance_material", "channel" or "texture" a mesh without its
// material, a node without its animation or a material without its map,
// each passed over without a word (a self-closing one parses as well as
// the element it stood for). Noted while
// the document is read, said once it is: the first of each kind of parent
// with its line, the others counted.

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"

#include <libxml/tree.h>

class ColladaFileReader;

class ColladaUnknownElements {
public:
    // Notes the children of the parent that no element of its kind holds.
    // Parents of a kind not listed here are not looked at; one looked at
    // before (a library node's material binding read per instance) is not
    // counted again.
    void Note(const xmlNode* parent);
    // One error per kind of parent that held any; then forgets.
    void Say(ColladaFileReader& reader);
    void Clear();

    // The kinds of parent whose children are looked at.
    static constexpr int kKindCount = 26;

private:
    struct Entry {
        ZevString first;
        long long more = 0;
    };
    Entry mEntries[kKindCount];
    // Parents that held unknown elements, against counting one twice.
    ZevRedBlackTree<const xmlNode*, bool> mParents;
};
