/*
 * Splices texts into the byte stream of a save. A reference node put in the tree comes out as
 * "&zev-late-text-7;", and the filter swaps that for what WriteText sends to the same output.
 * Pieces may break anywhere: Write first settles the start held from the piece before, then Scan
 * passes on the rest and may hold a new one. Finish has to follow the last piece, or held bytes
 * are lost.
 */
#include "scene/core/zev_xml_late_text.h"

#include "scene/core/zev_xml_text.h"

#include <cstdio>
#include <cstring>

namespace {

// An entity no document declares: the save writes the name as it stands,
// and escaped text never holds a bare "&".
constexpr char kReferenceStart[] = "&zev-late-text-";
constexpr size_t kReferenceStartLength = sizeof kReferenceStart - 1;
// Numbers up to 999,999,999.
constexpr size_t kMostDigits = 9;

} // namespace

bool ZevXmlTextOutput::Write(const char* bytes, size_t length)
{
    // 10,000 bytes go out as 4096, 4096 and 1808, as no call to Room may ask for more than
    // kMostRoom.
    while (length > 0) {
        const size_t piece = length < kMostRoom ? length : kMostRoom;
        char* room = Room(piece);
        if (!room)
            return false;
        std::memcpy(room, bytes, piece);
        Commit(piece);
        bytes += piece;
        length -= piece;
    }
    return true;
}

xmlNode* ZevXmlAddLateTextReference(xmlNode* element, int number)
{
    if (!element || number < 0)
        return nullptr;
    char name[40];
    // The node's name goes without "&" and ";", which the save adds around it.
    std::snprintf(name, sizeof name, "%s%d", kReferenceStart + 1, number);
    xmlNode* reference = xmlNewReference(element->doc, ZevXmlText(name));
    // A node that was not linked belongs to nobody, so it is freed here.
    if (reference && !xmlAddChild(element, reference)) {
        xmlFreeNode(reference);
        return nullptr;
    }
    return reference;
}

ZevXmlLateTextFilter::Reference ZevXmlLateTextFilter::Read(const char* bytes, size_t length, int& number, size_t& used)
{
    // Compares no more bytes than there are, so a piece ending in "&zev" still matches and counts
    // as cut.
    const size_t compared = length < kReferenceStartLength ? length : kReferenceStartLength;
    if (std::memcmp(bytes, kReferenceStart, compared) != 0)
        return Reference::kNone;
    if (length <= kReferenceStartLength)
        return Reference::kCut;
    size_t at = kReferenceStartLength;
    int value = 0;
    while (at < length && bytes[at] >= '0' && bytes[at] <= '9' && at - kReferenceStartLength < kMostDigits)
        value = 10 * value + (bytes[at++] - '0');
    if (at == length)
        return at - kReferenceStartLength < kMostDigits ? Reference::kCut : Reference::kNone;
    // At least one digit is needed: "&zev-late-text-;" is plain text.
    if (bytes[at] != ';' || at == kReferenceStartLength)
        return Reference::kNone;
    number = value;
    used = at + 1;
    return Reference::kWhole;
}

bool ZevXmlLateTextFilter::Write(const char* bytes, size_t length)
{
    size_t from = 0;
    // A reference cut at the end of the last piece, completed from this one.
    while (mHeldLength > 0 && from < length) {
        const size_t before = mHeldLength;
        size_t taken = length - from;
        // A cut start is at most 23 bytes (15 of fixed text, 8 digits), so the 32 of mHeld always
        // leave room to go on.
        if (taken > sizeof mHeld - before)
            taken = sizeof mHeld - before;
        std::memcpy(mHeld + before, bytes + from, taken);
        mHeldLength += taken;
        int number = 0;
        size_t used = 0;
        const Reference reference = Read(mHeld, mHeldLength, number, used);
        if (reference == Reference::kCut) {
            from += taken;
            continue;
        }
        mHeldLength = 0;
        // The bytes taken from this piece are not written here: `from` stays, so Scan sees them
        // again and can find a reference among them.
        if (reference == Reference::kNone) {
            // Only its "&" could start a reference: the rest is plain.
            if (!mOutput.Write(mHeld, before))
                return false;
            continue;
        }
        if (!mTexts.WriteText(number, mOutput))
            return false;
        // Skips only this piece's share: with "&zev-late" held and "-text-7;" arriving, used is 17
        // and before is 9, so 8 bytes are passed.
        from += used - before;
    }
    return Scan(bytes + from, length - from);
}

bool ZevXmlLateTextFilter::Scan(const char* bytes, size_t length)
{
    const char* at = bytes;
    const char* const end = bytes + length;
    while (at < end) {
        const auto* amp = static_cast<const char*>(std::memchr(at, '&', static_cast<size_t>(end - at)));
        if (!amp)
            return mOutput.Write(at, static_cast<size_t>(end - at));
        if (!mOutput.Write(at, static_cast<size_t>(amp - at)))
            return false;
        int number = 0;
        size_t used = 0;
        switch (Read(amp, static_cast<size_t>(end - amp), number, used)) {
        case Reference::kNone:
            // Only the "&" is passed on, so a reference that starts soon after it is still found.
            if (!mOutput.Write(amp, 1))
                return false;
            at = amp + 1;
            break;
        case Reference::kCut:
            // A cut reference reaches to the end of the piece, so nothing is left to scan after
            // it.
            mHeldLength = static_cast<size_t>(end - amp);
            std::memcpy(mHeld, amp, mHeldLength);
            return true;
        case Reference::kWhole:
            if (!mTexts.WriteText(number, mOutput))
                return false;
            at = amp + used;
            break;
        }
    }
    return true;
}

bool ZevXmlLateTextFilter::Finish()
{
    // No more bytes will complete the held start, so it goes out as it stands; with the length
    // cleared, a second call adds nothing.
    const size_t held = mHeldLength;
    mHeldLength = 0;
    return mOutput.Write(mHeld, held);
}
