/*
 * Turns the tallies of a geometry's primitive elements into messages, at most one for each kind of
 * loss. Note words what one element lost and hands it to NoteKind, which keeps the text of the
 * first element of a kind and only counts later ones; Say reports what was kept and clears it.
 * Note therefore runs once per element and Say after the last one: entries not yet said or cleared
 * would be reported under the next geometry's id.
 */
#include "scene/formats/collada/collada_list_losses.h"

#include "scene/formats/collada/collada_file_reader.h"
#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_xml_text.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Words quoted from the document are cut here: a message stays one line.
constexpr size_t kQuotedBytes = 32;

// What a list element leaves out when a list ends inside one, and what
// its "count" counts.
struct ColladaListUnits {
    const char* element;
    const char* lost;
    const char* counted;
};

// What is lost and what "count" counts can differ: a short strip loses polygons while its "count"
// gives strips, and a short line strip loses points.
const ColladaListUnits kColladaListUnits[] = {
    {"triangles", "polygon", "polygon"}, {"polylist", "polygon", "polygon"}, {"polygons", "polygon", "polygon"},
    {"tristrips", "polygon", "strip"},   {"trifans", "polygon", "fan"},       {"lines", "line", "line"},
    {"linestrips", "point", "line strip"},
};

ZevString ColladaNumber(long long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return ZevString(text);
}

ZevString ColladaCounted(long long count, const char* unit)
{
    return ColladaNumber(count) + " " + unit + (count == 1 ? "" : "s");
}

ZevString ColladaQuoted(const ZevString& text)
{
    // A text of exactly 32 bytes stays whole; one of 33 becomes its first 32 bytes and three dots.
    if (text.GetLength() <= kQuotedBytes)
        return text;
    return ZevString(text.Buffer(), kQuotedBytes) + "...";
}

} // namespace

void ColladaListTally::AddShort(long long held, long long asked)
{
    ++shortUnits;
    // The room left is compared before adding, so the sum itself cannot overflow: with shortHeld
    // at LLONG_MAX - 5, a held of 10 gives LLONG_MAX. This relies on counts that are not negative.
    shortHeld = held > LLONG_MAX - shortHeld ? LLONG_MAX : shortHeld + held;
    shortAsked = asked > LLONG_MAX - shortAsked ? LLONG_MAX : shortAsked + asked;
}

ZevString ColladaListTally::Word(const char* text, const char* limit)
{
    const char* end = text;
    // Stops at the limit, the terminating zero or a blank, whichever comes first; a text that
    // starts on one of them gives an empty word.
    while (end < limit && *end && !ColladaNumberScan::IsSpace(*end))
        ++end;
    return ColladaQuoted(ZevString(text, static_cast<size_t>(end - text)));
}

void ColladaListLosses::Note(const xmlNode* primitive, const ColladaListTally& tally)
{
    const char* name = ZevPlainText(primitive->name);
    // The first row is also the fallback: an element name missing from the table is described in
    // polygons.
    const ColladaListUnits* units = &kColladaListUnits[0];
    for (const ColladaListUnits& entry : kColladaListUnits) {
        if (std::strcmp(entry.element, name) == 0)
            units = &entry;
    }
    const ZevString label = Label(primitive);
    bool lost = false;
    if (tally.shortUnits > 0) {
        // One triangle whose list ends after 7 of 9 values reads "1 polygon left out: <p> holds 7
        // of 9 values"; a stride of 2 adds "(2 per vertex)".
        ZevString text = ColladaCounted(tally.shortUnits, units->lost) + " left out: <p> holds " +
                         ColladaNumber(tally.shortHeld) + " of " + ColladaNumber(tally.shortAsked) + " values";
        if (tally.stride > 1)
            text += ZevString(" (") + tally.stride + " per vertex)";
        NoteKind(kShort, label, text);
        lost = true;
    }
    // Used below only when unsizedValues is above zero: 6 of 6 values give "all 6", 6 of 18 give
    // "6 of the 18".
    const ZevString unsized = tally.unsizedValues == tally.listedValues
                                  ? "all " + ColladaNumber(tally.listedValues)
                                  : ColladaNumber(tally.unsizedValues) + " of the " + ColladaNumber(tally.listedValues);
    // A <vcount> word that is no size ends the sizes: the values no size
    // takes are said with it, where it stands.
    if (tally.unsizedValues > 0 && tally.notSizeAt == 0) {
        NoteKind(kUnsized, label, unsized + " values of <p> left out: <vcount> gives no polygon for them");
        lost = true;
    }
    // Places count from 1, so zero means that no such word was met.
    if (tally.notIndexAt > 0) {
        NoteKind(kNotAnIndex, label,
                 "value " + ColladaNumber(tally.notIndexAt) + " of <p> at line " + ColladaNumber(tally.notIndexLine) +
                     " (\"" + tally.notIndexWord +
                     "\") is no index: the rest of <p> is left out");
        lost = true;
    }
    if (tally.notSizeAt > 0) {
        NoteKind(kNotASize, label,
                 "entry " + ColladaNumber(tally.notSizeAt) + " of <vcount> at line " +
                     ColladaNumber(tally.notSizeLine) + " (\"" + tally.notSizeWord +
                     "\") is no polygon size: the rest of <vcount> is left out" +
                     (tally.unsizedValues > 0 ? ", and with it " + unsized + " values of <p>" : ZevString()));
        lost = true;
    }
    if (tally.holes > 0) {
        NoteKind(kHoles, label, ColladaCounted(tally.holes, "polygon") + " with holes left out: <ph> is not read");
        lost = true;
    }
    // An element that already lost something is not also reported for its "count", and a missing
    // or empty "count" is no mismatch.
    const ZevString count = ColladaSupport::GetAttribute(primitive, "count");
    if (lost || count.IsEmpty())
        return;
    int claimed = 0;
    const char* end = nullptr;
    // The end is looked at only after a successful parse. Blanks may follow the number, so "12 "
    // is whole, while "12x" is reported even when the lists hold 12.
    const bool whole = ColladaSupport::ParseInt(count.Buffer(), claimed, &end) &&
                       *ColladaNumberScan::SkipSpace(end) == '\0';
    if (!whole || claimed != tally.units) {
        NoteKind(kMiscounted, label,
                 "count=\"" + ColladaQuoted(count) + "\" does not match the " +
                     ColladaCounted(tally.units, units->counted) + " its lists hold; the lists are read");
    }
}

ZevString ColladaListLosses::Label(const xmlNode* primitive)
{
    ZevString label(ZevPlainText(primitive->name));
    const ZevString material = ColladaSupport::GetAttribute(primitive, "material");
    if (!material.IsEmpty())
        label += ZevString(" \"") + ColladaQuoted(material) + "\"";
    return label;
}

ZevString ColladaListLosses::Placed(const xmlNode* primitive, const xmlNode* list, const char* unit, long long number,
                                    const ZevString& word)
{
    // The line is that of the list element, so in a list running over many lines the word is found
    // by its number. The word goes in as given, without being shortened here.
    return Label(primitive) + ": " + unit + " " + ColladaNumber(number) + " of <" + ZevPlainText(list->name) +
           "> at line " + ColladaNumber(ColladaSupport::LineOf(list)) + " (\"" + word + "\")";
}

void ColladaListLosses::NoteKind(Kind kind, const ZevString& label, const ZevString& text)
{
    Entry& entry = mEntries[kind];
    // Counts elements, not lost units: an element that lost five polygons adds one here, and the
    // five stand only in its text.
    if (entry.elements++ == 0)
        entry.first = label + ": " + text;
}

void ColladaListLosses::Say(ColladaFileReader& reader, const ZevString& geometryId)
{
    for (int kind = 0; kind < kKindCount; ++kind) {
        const Entry& entry = mEntries[kind];
        if (entry.elements == 0)
            continue;
        ZevString text = "geometry \"" + geometryId + "\": " + entry.first;
        // The first element is already named, so 2 elements give "1 more primitive element" and 3
        // give "2 more primitive elements".
        if (entry.elements > 1) {
            text += ZevString(" (the same in ") + (entry.elements - 1) + " more primitive element" +
                    (entry.elements > 2 ? "s)" : ")");
        }
        // A miscount loses nothing; holes are the format's own, only not read.
        if (kind == kMiscounted || kind == kHoles)
            reader.ReportWarning(text);
        else
            reader.ReportError(text);
    }
    Clear();
}

void ColladaListLosses::Clear()
{
    // Setting the element count back to zero is what lets NoteKind take a new first text.
    for (Entry& entry : mEntries)
        entry = Entry();
}
