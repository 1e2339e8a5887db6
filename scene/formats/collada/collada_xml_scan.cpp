// The plainest documents read straight into a tree in blocks, node for
// node what libxml2's parse builds of them: every rule this reader cannot
// judge as libxml2 does (other characters, references, declarations,
// instructions, rewritten values, undeclared prefixes, malformed markup)
// makes it give the document back.

#include "scene/formats/collada/collada_xml_scan.h"

#include "scene/formats/collada/collada_xml_blocks.h"

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlstring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace {

using namespace ColladaXmlBlocksDetail;

// '\r' is a blank between markup, as libxml2 skips it; only '\n' ends a line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// ASCII letters and '_' only: a name that opens with another character fails here, and the
// document goes back to libxml2. ':' is left out because ReadQName splits the prefix off itself.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameByte(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
// A byte a plain text, value or comment may hold as it is (not '\r').
bool IsPlainByte(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n'; }

// Names held once per document, as libxml2's dictionary holds them.
class ColladaNameTable {
public:
    // The slot count must stay a power of two, since mMask is that count less one; it starts at 64
    // and Grow is asked only for doubles.
    explicit ColladaNameTable(ColladaXmlBlocks& blocks) : mBlocks(blocks) { Grow(64); }
    // Null when memory ran out (the document goes back).
    const xmlChar* Intern(const char* name, size_t length)
    {
        // Linear probing from the hash's slot. The loop has no other exit than a match or an empty
        // slot, so the table must keep empty slots; growing at half full sees to that.
        const uint32_t hash = Hash(name, length);
        for (uint32_t slot = hash & mMask;; slot = (slot + 1) & mMask) {
            const xmlChar* held = mSlots[static_cast<int>(slot)];
            if (!held) {
                // The copy lies in the document's blocks, so names outlive this table and stay
                // where they are as long as the tree does. Equal names give the same pointer,
                // which FindScope relies on.
                auto* copy = static_cast<xmlChar*>(mBlocks.Take(length + 1));
                std::memcpy(copy, name, length);
                copy[length] = 0;
                mSlots[static_cast<int>(slot)] = copy;
                // With 64 slots the 33rd name makes the table grow, as 33 * 2 is more than 64; it
                // then has 128.
                if (++mUsed * 2 > mSlots.GetCount() && !Grow(mSlots.GetCount() * 2))
                    return nullptr;
                return copy;
            }
            // A held name may be longer than the one asked for: "source" matches the first six
            // bytes of "source_id", and only the check for the closing zero tells them apart.
            if (std::strncmp(reinterpret_cast<const char*>(held), name, length) == 0 && held[length] == 0)
                return held;
        }
    }

private:
    static uint32_t Hash(const char* name, size_t length)
    {
        // 32-bit FNV-1a; the product wraps, as unsigned arithmetic may.
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
        return hash;
    }
    bool Grow(int slots)
    {
        // The old slots are copied first because each name's place depends on the mask and must be
        // found anew. Only pointers move, so names handed out before stay valid.
        const ZevArray<const xmlChar*> old = mSlots;
        if (!mSlots.SetCount(slots))
            return false;
        for (int i = 0; i < slots; ++i)
            mSlots[i] = nullptr;
        mMask = static_cast<uint32_t>(slots - 1);
        for (const xmlChar* held : old) {
            if (!held)
                continue;
            uint32_t slot = Hash(reinterpret_cast<const char*>(held), std::strlen(reinterpret_cast<const char*>(held))) & mMask;
            while (mSlots[static_cast<int>(slot)])
                slot = (slot + 1) & mMask;
            mSlots[static_cast<int>(slot)] = held;
        }
        return true;
    }

    ColladaXmlBlocks& mBlocks;
    ZevArray<const xmlChar*> mSlots;
    uint32_t mMask = 0;
    int mUsed = 0;
};

// A name as written: prefix (null when none) and local part.
struct ColladaQName {
    // The pointers lead into the document's text and have no closing zero, so they are good only
    // with their lengths. "c:mesh" has raw length 6, prefix "c" and local "mesh".
    const char* raw = nullptr;
    size_t rawLength = 0;
    const char* prefix = nullptr;
    size_t prefixLength = 0;
    const char* local = nullptr;
    size_t localLength = 0;
};

// One attribute as written, kept until its whole tag is read, because a namespace declaration may
// come after the attributes that use its prefix. The value is what stands between the quotes.
struct ColladaScanAttribute {
    ColladaQName name;
    const char* value;
    size_t length;
};

// A namespace declaration in force. Both strings come from the name table, so prefixes are
// compared by pointer.
struct ColladaScope {
    const xmlChar* prefix; // null: the default namespace
    const xmlChar* uri;    // empty: none
};

// An element whose end tag is still to come: its name as written, to match that tag, and how many
// entries of mScopes it added, to be dropped when it closes.
struct ColladaOpenElement {
    xmlNode* node;
    const char* raw;
    size_t rawLength;
    int scopes;
};

// The length is compared first, so that memcmp does not read past the end of word.
bool Equals(const char* text, size_t length, const char* word)
{
    return std::strlen(word) == length && std::memcmp(text, word, length) == 0;
}

// Bit i set when p[i] is markup's '<', a reference's '&', ']', a control
// byte or no ASCII, for the 16 bytes at p.
unsigned SpecialBytes(const char* p)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The comparison is signed, so bytes from 0x80 on count as negative and fall under "less than
    // 0x20" together with the control bytes. 0x7F is positive and needs its own test.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(']'))));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
#else
    // The same mask byte by byte: with '<' at p[2] and a line end at p[5], bits 2 and 5 are set,
    // which is 36.
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        mask |= static_cast<unsigned>(c < 0x20 || c >= 0x7F || c == '<' || c == '&' || c == ']') << i;
    }
    return mask;
#endif
}

// The first '\r' or '&' in [p, to), else to; the 16 bytes from any p
// before to must be readable.
const char* NextRewritten(const char* p, const char* to)
{
#if defined(__SSE2__)
    for (; p < to; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')))));
        if (found) {
            p += __builtin_ctz(found);
            break;
        }
    }
    // The last load may reach past to and find a byte there, or p may have stepped over to; both
    // count as nothing found.
    return p < to ? p : to;
#else
    while (p < to && *p != '\r' && *p != '&')
        ++p;
    return p;
#endif
}

// One pass over the text with mP as the only cursor. Read picks ReadMarkup or ReadText by the next
// byte; start tags push onto mOpen and mScopes, end tags pop them, and nodes are linked to the
// innermost open element at once. Any false ends the pass, leaving a partial tree for the caller
// to drop. Most loops do not test mEnd but stop at the zero there, so the text needs a zero at
// mEnd and 16 readable bytes from it.
class ColladaScanner {
public:
    ColladaScanner(const char* text, size_t size, ColladaXmlBlocks& blocks, const ColladaNodeForm& form)
        : mP(text), mEnd(text + size), mBlocks(blocks), mForm(form), mNames(blocks)
    {
    }

    // False when the document goes back to libxml2.
    bool Read(const xmlChar*& encoding, bool& declared)
    {
        encoding = nullptr;
        // The blank after "<?xml" keeps an instruction such as "<?xml-stylesheet" from being taken
        // for the declaration.
        declared = std::strncmp(mP, "<?xml", 5) == 0 && IsBlank(mP[5]);
        if (declared && !ReadDeclaration(encoding))
            return false;
        SkipBlanks();
        // The root must come next: a comment, a document type or an instruction ahead of it sends
        // the document back.
        if (*mP != '<' || !IsNameStart(mP[1]))
            return false;
        while (mP < mEnd) {
            if (*mP == '<') {
                if (!ReadMarkup())
                    return false;
            } else if (!ReadText()) {
                return false;
            }
            // Every line set on a node of a document that is kept is thus below 65,535 and fits
            // the node's short line field.
            if (mLine >= 65535)
                return false;
            // The root has just been closed. Only blanks may follow it; a trailing comment or a
            // second element leaves mP short of mEnd.
            if (mOpen.IsEmpty()) {
                SkipBlanks();
                return mP == mEnd && mRootDone;
            }
        }
        // The text ended with elements still open.
        return false;
    }

private:
    // Tells whether there was a blank at all, which ReadStartTag needs between attributes. All
    // line ends outside texts and comments are counted here.
    bool SkipBlanks()
    {
        const char* start = mP;
        while (IsBlank(*mP)) {
            mLine += *mP == '\n' ? 1 : 0;
            ++mP;
        }
        return mP != start;
    }

    bool ReadNCName(const char*& name, size_t& length)
    {
        if (!IsNameStart(*mP))
            return false;
        name = mP;
        while (IsNameByte(*mP))
            ++mP;
        length = static_cast<size_t>(mP - name);
        return true;
    }

    bool ReadQName(ColladaQName& name)
    {
        name = ColladaQName();
        name.raw = mP;
        if (!ReadNCName(name.local, name.localLength))
            return false;
        // One colon splits the name: "xsi:type" gives prefix "xsi" and local "type". A colon with
        // no name after it fails.
        if (*mP == ':') {
            name.prefix = name.local;
            name.prefixLength = name.localLength;
            ++mP;
            if (!ReadNCName(name.local, name.localLength))
                return false;
        }
        name.rawLength = static_cast<size_t>(mP - name.raw);
        // A second colon or any other name byte: libxml2 judges it.
        return *mP != ':' && static_cast<unsigned char>(*mP) < 0x80;
    }

    // version "1.0" and an encoding of UTF-8, nothing else.
    bool ReadDeclaration(const xmlChar*& encoding)
    {
        mP += 5;
        SkipBlanks();
        if (std::strncmp(mP, "version", 7) != 0)
            return false;
        mP += 7;
        const char* value = nullptr;
        size_t length = 0;
        if (!ReadDeclarationValue(value, length) || !Equals(value, length, "1.0"))
            return false;
        // Anything but an encoding after the version, "standalone" included, fails at the "?>"
        // test below.
        if (SkipBlanks() && std::strncmp(mP, "encoding", 8) == 0) {
            mP += 8;
            if (!ReadDeclarationValue(value, length))
                return false;
            // Interned for its closing zero, which xmlStrcasecmp needs. The name handed out lies
            // in the blocks, so the caller copies it for the document.
            const xmlChar* name = mNames.Intern(value, length);
            if (!name || (xmlStrcasecmp(name, BAD_CAST "UTF-8") != 0 && xmlStrcasecmp(name, BAD_CAST "UTF8") != 0))
                return false;
            encoding = name;
            SkipBlanks();
        }
        if (mP[0] != '?' || mP[1] != '>')
            return false;
        mP += 2;
        return true;
    }

    // "=" between blanks and the quote that opens a value, stepped over.
    bool ReadEqualsAndQuote(char& quote)
    {
        SkipBlanks();
        if (*mP != '=')
            return false;
        ++mP;
        SkipBlanks();
        quote = *mP;
        if (quote != '"' && quote != '\'')
            return false;
        ++mP;
        return true;
    }

    bool ReadDeclarationValue(const char*& value, size_t& length)
    {
        char quote = 0;
        if (!ReadEqualsAndQuote(quote))
            return false;
        value = mP;
        // The loop stops at the first byte no name holds; unless that is the opening quote again,
        // the value has a blank or another character in it and is refused.
        while (IsNameByte(*mP))
            ++mP;
        if (*mP != quote)
            return false;
        length = static_cast<size_t>(mP - value);
        ++mP;
        return true;
    }

    bool ReadMarkup()
    {
        if (mP[1] == '/')
            return ReadEndTag();
        // Each test reads one byte further only if the one before held, so a '<' at the very end
        // of the text is not read past its zero. "<![CDATA[", "<!DOCTYPE" and "<?" match nothing
        // here and go back.
        if (mP[1] == '!' && mP[2] == '-' && mP[3] == '-')
            return ReadComment();
        return IsNameStart(mP[1]) && ReadStartTag();
    }

    // The character one of the five predefined references at p stands for,
    // and its length; 0 when there is none.
    static char Escaped(const char* p, int& length)
    {
        static const struct {
            const char* text;
            char character;
        } kEscapes[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        // Character references such as "&#10;" and entities of the document's own are not in the
        // table and give 0.
        for (const auto& escape : kEscapes) {
            const auto size = static_cast<int>(std::strlen(escape.text));
            if (std::strncmp(p, escape.text, static_cast<size_t>(size)) == 0) {
                length = size;
                return escape.character;
            }
        }
        length = 0;
        return 0;
    }
    static bool EscapeAt(const char* p)
    {
        int length = 0;
        return Escaped(p, length) != 0;
    }

    // The text libxml2 hands over for [from, to): references replaced,
    // the '\r' of each two-byte line end left out; false when memory ran
    // out.
    bool Rewrite(const char* from, const char* to)
    {
        // The length of the source is enough room, since each replacement only shortens it: the 8
        // bytes of "a&lt;b\r\n" become the 4 of "a<b\n". The count is cut to what was written at
        // the end.
        if (!mRewritten.SetCount(static_cast<int>(to - from)))
            return false;
        char* const begin = mRewritten.GetArray();
        char* out = begin;
        const char* p = from;
        while (p < to) {
            const char* run = p;
            p = NextRewritten(p, to);
            std::memcpy(out, run, static_cast<size_t>(p - run));
            out += p - run;
            if (p == to)
                break;
            // Only the '\r' is stepped over; the '\n' behind it is copied with the next run.
            if (*p == '\r') {
                ++p;
                continue;
            }
            // ReadText has checked each '&' with EscapeAt before, so length is not 0 here. With 0
            // the loop would stand still and write on past the array.
            int length = 0;
            *out++ = Escaped(p, length);
            p += length;
        }
        mRewritten.SetCount(static_cast<int>(out - begin));
        return true;
    }

    // The bytes up to the next markup; only blanks outside the root.
    bool ReadText()
    {
        const char* start = mP;
        bool rewritten = false;
        // Sixteen bytes at a time: only those that need a look of their own
        // (markup, references, line ends, other characters) are visited.
        const char* end = nullptr;
        for (; !end; mP += 16) {
            unsigned special = SpecialBytes(mP);
            while (special) {
                const char* q = mP + __builtin_ctz(special);
                // Clears the lowest bit set, so the bytes are visited in text order: 0b10100
                // becomes 0b10000.
                special &= special - 1;
                const char c = *q;
                // A zero ends the text only at mEnd; one inside the document falls through to the
                // last test and sends it back.
                if (c == '<' || (c == 0 && q >= mEnd)) {
                    end = q;
                    break;
                }
                if (c == '\n') {
                    ++mLine;
                } else if (c == ']') {
                    // XML does not allow "]]>" in text; a ']' on its own is plain.
                    if (q[1] == ']' && q[2] == '>')
                        return false;
                } else if (c == '\r') {
                    // A line end of two bytes reads as '\n'; a '\r' alone
                    // is libxml2's to judge.
                    if (q[1] != '\n')
                        return false;
                    // The line is counted at the '\n' that follows, not here, so that a two-byte
                    // line end counts once.
                    rewritten = true;
                } else if (c == '&') {
                    if (!EscapeAt(q))
                        return false;
                    rewritten = true;
                } else if (c != '\t') {
                    return false;
                }
            }
        }
        // The loop's own step has run once more after end was found, so mP is set back to the
        // markup.
        mP = end;
        xmlNode* parent = mOpen.IsEmpty() ? nullptr : mOpen[mOpen.GetCount() - 1].node;
        if (!parent) {
            for (const char* c = start; c < mP; ++c) {
                if (!IsBlank(*c))
                    return false;
            }
            return true;
        }
        const char* bytes = start;
        auto length = static_cast<size_t>(mP - start);
        if (rewritten) {
            // The array's count is an int, so a longer text cannot be rewritten.
            if (static_cast<size_t>(mP - start) > static_cast<size_t>(INT_MAX) || !Rewrite(start, mP))
                return false;
            bytes = mRewritten.GetArray();
            length = static_cast<size_t>(mRewritten.GetCount());
        }
        const auto* content = reinterpret_cast<const xmlChar*>(bytes);
        // mP[1] is '!' when a comment follows, and such blanks are not shared. With 8-byte
        // pointers, a line end and 20 spaces (21 bytes) before a tag is stored once and used by
        // each such node; a line end and 4 spaces goes inside its node instead. If Intern finds no
        // memory, NewText still gives the text a copy of its own.
        const xmlChar* shared =
            IsSharedBlanks(content, length, mP[1] != '!') ? mNames.Intern(bytes, length) : nullptr;
        xmlNode* text = shared ? NewSharedText(mForm, mBlocks, shared, mLine)
                               : NewText(mForm, mBlocks, content, length, true, mLine);
        if (!text)
            return false;
        AppendChild(parent, text);
        return true;
    }

    bool ReadComment()
    {
        if (mOpen.IsEmpty())
            return false;
        mP += 4;
        const char* start = mP;
        // The zero at mEnd is no plain byte, so an unclosed comment ends the loop with false.
        while (!(mP[0] == '-' && mP[1] == '-')) {
            if (!IsPlainByte(*mP))
                return false;
            mLine += *mP == '\n' ? 1 : 0;
            ++mP;
        }
        // "--" may stand only at a comment's end, so "<!-- a -- b -->" goes back.
        if (mP[2] != '>')
            return false;
        const auto length = static_cast<size_t>(mP - start);
        mP += 3;
        auto* comment = static_cast<xmlNode*>(mBlocks.Take(sizeof(xmlNode)));
        comment->type = XML_COMMENT_NODE;
        comment->name = xmlStringComment;
        comment->doc = mForm.doc;
        comment->content = CopyText(mBlocks, comment, reinterpret_cast<const xmlChar*>(start), length);
        if (!comment->content)
            return false;
        // The line the comment ends on, as its line ends are counted by now.
        SetLine(comment, mLine, false, false);
        AppendChild(mOpen[mOpen.GetCount() - 1].node, comment);
        return true;
    }

    bool ReadEndTag()
    {
        mP += 2;
        ColladaQName name;
        if (!ReadQName(name))
            return false;
        SkipBlanks();
        if (*mP != '>' || mOpen.IsEmpty())
            return false;
        ++mP;
        const ColladaOpenElement& open = mOpen[mOpen.GetCount() - 1];
        // Names are compared as written, prefix and all; prefixes bound to the same namespace do
        // not stand in for one another.
        if (open.rawLength != name.rawLength || std::memcmp(open.raw, name.raw, name.rawLength) != 0)
            return false;
        // open refers into mOpen, so its count is used before RemoveLast.
        mScopes.SetCount(mScopes.GetCount() - open.scopes);
        mOpen.RemoveLast();
        return true;
    }

    // The innermost declaration of prefix (null: the default namespace).
    const ColladaScope* FindScope(const xmlChar* prefix) const
    {
        // Searched from the end, so an inner declaration hides an outer one of the same prefix.
        // Comparing pointers works because both sides were interned in mNames.
        for (int i = mScopes.GetCount() - 1; i >= 0; --i) {
            if (mScopes[i].prefix == prefix)
                return &mScopes[i];
        }
        return nullptr;
    }

    // libxml2 marks a document whose namespace is no URI as not valid.
    static bool IsUri(const xmlChar* uri)
    {
        // An empty namespace is let through; it is how xmlns="" takes the default namespace away.
        if (!*uri)
            return true;
        xmlURI* parsed = xmlParseURI(reinterpret_cast<const char*>(uri));
        const bool valid = parsed != nullptr;
        xmlFreeURI(parsed);
        return valid;
    }

    static bool IsReservedUri(const xmlChar* uri)
    {
        return xmlStrEqual(uri, BAD_CAST "http://www.w3.org/XML/1998/namespace") ||
               xmlStrEqual(uri, BAD_CAST "http://www.w3.org/2000/xmlns/");
    }

    bool ReadStartTag()
    {
        ++mP;
        ColladaQName name;
        if (!ReadQName(name))
            return false;
        // The array is reused for every tag; AddAttributes must be done with it before the next
        // start tag is read.
        mAttributes.Clear();
        bool closed = false;
        for (;;) {
            const bool blank = SkipBlanks();
            if (*mP == '>') {
                ++mP;
                break;
            }
            // mP stays on "/>" here, while '>' is stepped over above; CloseEmpty passes the two
            // bytes.
            if (mP[0] == '/' && mP[1] == '>') {
                closed = true;
                break;
            }
            ColladaScanAttribute attribute;
            char quote = 0;
            if (!blank || !ReadQName(attribute.name) || !ReadEqualsAndQuote(quote))
                return false;
            attribute.value = mP;
            // A value holds no line ends, so mLine does not move within it, and the zero at mEnd
            // stops an unclosed one.
            while (*mP != quote) {
                // Blanks other than spaces, references and other bytes
                // make libxml2 rewrite the value.
                if (*mP < 0x20 || *mP > 0x7E || *mP == '<' || *mP == '&')
                    return false;
                ++mP;
            }
            attribute.length = static_cast<size_t>(mP - attribute.value);
            ++mP;
            // Stricter than XML: "a:id" beside "b:id" goes back as well, because the two prefixes
            // may mean one namespace. "id" beside "a:id" is accepted, as an attribute without a
            // prefix has no namespace.
            for (const ColladaScanAttribute& other : mAttributes) {
                if (other.name.localLength == attribute.name.localLength &&
                    std::memcmp(other.name.local, attribute.name.local, attribute.name.localLength) == 0 &&
                    (other.name.prefix != nullptr) == (attribute.name.prefix != nullptr))
                    return false;
            }
            mAttributes.Add(attribute);
        }
        const int line = mLine;
        return BuildElement(name, line) && (!closed || CloseEmpty());
    }

    bool CloseEmpty()
    {
        mP += 2;
        const ColladaOpenElement& open = mOpen[mOpen.GetCount() - 1];
        mScopes.SetCount(mScopes.GetCount() - open.scopes);
        mOpen.RemoveLast();
        return true;
    }

    const xmlChar* Intern(const char* text, size_t length) { return mNames.Intern(text, length); }

    // Declarations are taken first, since the element's own prefix may be declared in its own tag.
    // The element is linked to its parent before its attributes are made, because xmlSearchNs
    // climbs the parents to find their namespaces.
    bool BuildElement(const ColladaQName& name, int line)
    {
        if (mOpen.IsEmpty() && mRootDone)
            return false;
        xmlNode* parent = mOpen.IsEmpty() ? nullptr : mOpen[mOpen.GetCount() - 1].node;
        auto* element = static_cast<xmlNode*>(mBlocks.Take(sizeof(xmlNode)));
        element->type = XML_ELEMENT_NODE;
        element->doc = mForm.doc;
        element->name = Intern(name.local, name.localLength);
        const xmlChar* prefix = name.prefix ? Intern(name.prefix, name.prefixLength) : nullptr;
        if (!element->name || (name.prefix && !prefix) || IsReserved(prefix))
            return false;
        SetLine(element, line, false, false);
        // The namespaces it declares, in their order.
        int scopes = 0;
        xmlNs* lastNs = nullptr;
        for (const ColladaScanAttribute& attribute : mAttributes) {
            const bool isDefault = !attribute.name.prefix && Equals(attribute.name.local, attribute.name.localLength, "xmlns");
            const bool isPrefixed =
                attribute.name.prefix && Equals(attribute.name.prefix, attribute.name.prefixLength, "xmlns");
            if (!isDefault && !isPrefixed)
                continue;
            const xmlChar* declared = isPrefixed ? Intern(attribute.name.local, attribute.name.localLength) : nullptr;
            const xmlChar* uri = Intern(attribute.value, attribute.length);
            // Only the default namespace may be declared empty; a prefix needs a namespace name.
            if (!uri || (isPrefixed && (!declared || IsReserved(declared) || !*uri)) || IsReservedUri(uri) ||
                !IsUri(uri))
                return false;
            // Looks only at the entries this element added: a prefix may be declared again on an
            // inner element, but not twice on one.
            for (int i = mScopes.GetCount() - scopes; i < mScopes.GetCount(); ++i) {
                if (mScopes[i].prefix == declared)
                    return false;
            }
            mScopes.Add({declared, uri});
            ++scopes;
            auto* ns = static_cast<xmlNs*>(mBlocks.Take(sizeof(xmlNs)));
            ns->type = XML_LOCAL_NAMESPACE;
            ns->href = uri;
            ns->prefix = declared;
            if (lastNs)
                lastNs->next = ns;
            else
                element->nsDef = ns;
            lastNs = ns;
        }
        // Pushed for an empty element too; CloseEmpty takes it off right after.
        mOpen.Add({element, name.raw, name.rawLength, scopes});
        // The document stands in as the root's parent: libxml2 lays out the first fields of xmlDoc
        // and xmlNode alike, links included.
        AppendChild(parent ? parent : reinterpret_cast<xmlNode*>(mForm.doc), element);
        if (!parent)
            mRootDone = true;
        const ColladaScope* scope = FindScope(prefix);
        if (prefix && !scope)
            return false;
        // With an empty namespace in force the element stays without one, and ns remains null.
        if (scope && *scope->uri) {
            for (xmlNs* ns = element->nsDef; ns; ns = ns->next) {
                if (ns->prefix == prefix)
                    element->ns = ns;
            }
            // The element's own declarations were searched just above, so the search goes on from
            // the parent.
            if (!element->ns)
                element->ns = xmlSearchNs(mForm.doc, parent, prefix);
            if (!element->ns)
                return false;
        }
        return AddAttributes(element, line);
    }

    static bool IsReserved(const xmlChar* prefix)
    {
        return prefix && (xmlStrEqual(prefix, BAD_CAST "xml") || xmlStrEqual(prefix, BAD_CAST "xmlns"));
    }

    // The second pass over the tag's attributes: declarations became xmlNs entries in BuildElement
    // and are skipped, and the rest keep their order.
    bool AddAttributes(xmlNode* element, int line)
    {
        xmlAttr* last = nullptr;
        for (const ColladaScanAttribute& attribute : mAttributes) {
            const ColladaQName& name = attribute.name;
            if ((!name.prefix && Equals(name.local, name.localLength, "xmlns")) ||
                (name.prefix && Equals(name.prefix, name.prefixLength, "xmlns")))
                continue;
            const xmlChar* prefix = name.prefix ? Intern(name.prefix, name.prefixLength) : nullptr;
            if ((name.prefix && (!prefix || IsReserved(prefix) || !FindScope(prefix))))
                return false;
            const xmlChar* local = Intern(name.local, name.localLength);
            if (!local)
                return false;
            xmlAttr* node = AppendAttribute(mBlocks, element, local, prefix, last);
            // An empty value still gets a text node, with empty content.
            xmlNode* text = NewText(mForm, mBlocks, reinterpret_cast<const xmlChar*>(attribute.value),
                                    attribute.length, true, line);
            if (!text)
                return false;
            // Linked by hand, as the parent is an xmlAttr and the text is its only child.
            text->parent = reinterpret_cast<xmlNode*>(node);
            node->children = text;
            node->last = text;
        }
        return true;
    }

    const char* mP;
    const char* mEnd;
    ColladaXmlBlocks& mBlocks;
    ColladaNodeForm mForm;
    ColladaNameTable mNames;
    int mLine = 1;
    // Set when the root is opened, not when it is closed.
    bool mRootDone = false;
    ZevArray<ColladaOpenElement> mOpen;
    // The declarations of all open elements, outermost first; each element's entries lie together
    // at the end while it is the innermost.
    ZevArray<ColladaScope> mScopes;
    ZevArray<ColladaScanAttribute> mAttributes;
    ZevArray<char> mRewritten;
};

} // namespace

// Null means the caller must have libxml2 parse the text instead. On success the nodes, names and
// texts lie in the ColladaXmlBlocks kept in the document's _private, which must live as long as
// the tree is used and be deleted with it; the nodes are not single libxml2 allocations and must
// not be freed as such.
xmlDoc* ColladaScanXmlText(const char* text, size_t size, const char* fileName, int options)
{
    // Short texts are always put inside their nodes here, so without XML_PARSE_COMPACT the tree
    // would differ from libxml2's.
    if (!text || !fileName || !(options & XML_PARSE_COMPACT))
        return nullptr;
    xmlDoc* document = xmlNewDoc(BAD_CAST "1.0");
    if (!document)
        return nullptr;
    auto* blocks = new ColladaXmlBlocks;
    const ColladaNodeForm form{document, true, (options & XML_PARSE_BIG_LINES) != 0};
    ColladaScanner scanner(text, size, *blocks, form);
    const xmlChar* encoding = nullptr;
    bool declared = false;
    if (!scanner.Read(encoding, declared)) {
        // The nodes belong to the blocks, so they are unhooked before xmlFreeDoc, which would
        // otherwise free each of them.
        document->children = nullptr;
        document->last = nullptr;
        xmlFreeDoc(document);
        delete blocks;
        return nullptr;
    }
    // xmlFreeDoc frees the encoding, so the document needs a copy of its own instead of the name
    // in the blocks.
    if (encoding)
        document->encoding = xmlStrdup(encoding);
    // libxml2's marks for a declaration without "standalone", and for none.
    document->standalone = declared ? -2 : -1;
    xmlChar* path = xmlCanonicPath(BAD_CAST fileName);
    document->URL = path ? xmlPathToURI(path) : nullptr;
    xmlFree(path);
    // What libxml2's parse of a file marks a well-formed document with
    // (its option handling keeps the message switches to itself).
    document->properties = XML_DOC_WELLFORMED | XML_DOC_NSVALID | XML_DOC_DTDVALID;
    document->parseFlags = options & ~(XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    document->compression = 0;
    // From here on the document carries the blocks; the scanner and its tables end with this call,
    // but what they interned stays.
    document->_private = blocks;
    return document;
}
