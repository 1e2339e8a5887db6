#pragma once

// What the primitive elements of one mesh leave out of their lists, said
// once per kind of loss when the mesh has been read: the first element
// that lost it is named with what and why, the others are counted.

#include "scene/core/zev_string.h"

#include <libxml/tree.h>

class ColladaFileReader;

// What one primitive element's lists held that the geometry does not get.
struct ColladaListTally {
    // Polygons, lines or points left out because their list ended inside
    // them: the values of those lists, and the values they ask for.
    long long shortUnits = 0;
    long long shortHeld = 0;
    long long shortAsked = 0;
    // Values of a polygon list's "p" that no "vcount" entry takes, of all.
    long long unsizedValues = 0;
    long long listedValues = 0;
    // The first word of a "p" that is no index (its place from 1), and of
    // "vcount" that is no size, with the line of the list that holds it.
    long long notIndexAt = 0;
    long notIndexLine = 0;
    ZevString notIndexWord;
    long long notSizeAt = 0;
    long notSizeLine = 0;
    ZevString notSizeWord;
    int holes = 0;
    // What the element's lists hold, in the unit its "count" counts.
    long long units = 0;
    // Values per vertex.
    int stride = 1;

    // One more unit left out short, its list holding held values of the
    // asked; sums stop at the largest count (sizes come from the document).
    void AddShort(long long held, long long asked);
    // The word starting at text, up to a blank or the limit, shortened.
    static ZevString Word(const char* text, const char* limit);
};

class ColladaListLosses {
public:
    enum Kind { kShort, kUnsized, kNotAnIndex, kNotASize, kHoles, kMiscounted, kKindCount };

    // Notes what the element lost; its "count" is compared with what its
    // lists hold only when it lost nothing else.
    void Note(const xmlNode* primitive, const ColladaListTally& tally);
    // How a primitive element is named: its kind and its material, as in
    // 'triangles "m"'.
    static ZevString Label(const xmlNode* primitive);
    // 'triangles: value 6 of <p> at line 8 ("-1")' of the word `number` (from
    // 1) of a list element (<p>, <vcount>) of the primitive element.
    static ZevString Placed(const xmlNode* primitive, const xmlNode* list, const char* unit, long long number,
                            const ZevString& word);
    // Says each kind noted, once, for the geometry of the id; then forgets.
    // What damaged lists lost is an error; polygons with holes, which the
    // format allows, and a "count" at odds with the lists are warnings.
    void Say(ColladaFileReader& reader, const ZevString& geometryId);
    void Clear();

private:
    void NoteKind(Kind kind, const ZevString& label, const ZevString& text);

    struct Entry {
        ZevString first;
        int elements = 0;
    };
    Entry mEntries[kKindCount];
};
