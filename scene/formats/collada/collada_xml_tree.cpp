// A plain document's tree built in blocks over libxml2's SAX2 parse: each
// handler does what libxml2's own does for the events such a document
// holds, and hands any other event back to libxml2's builder.

#include "scene/formats/collada/collada_xml_tree.h"

#include "scene/formats/collada/collada_xml_blocks.h"
#include "scene/formats/collada/collada_xml_scan.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_array.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace ColladaXmlBlocksDetail;

// What the handlers share through the parser's private pointer.
struct ColladaTreeBuilder {
    // Handlers take nodes and names from here. ColladaReadXmlFile makes the blocks, and either the
    // finished document keeps them or they are deleted with the partial tree.
    ColladaXmlBlocks* blocks = nullptr;
    bool handedBack = false;
    // The text node character data goes on growing, and its room.
    xmlNode* text = nullptr;
    // textLength leaves out the terminating zero, while textRoom counts it.
    size_t textLength = 0;
    size_t textRoom = 0;
};

// Valid only while ColladaReadXmlFile is parsing: it points _private at its local builder before
// xmlParseDocument and clears it afterwards.
ColladaTreeBuilder& BuilderOf(void* context)
{
    return *static_cast<ColladaTreeBuilder*>(static_cast<xmlParserCtxt*>(context)->_private);
}

// libxml2's builder reads the document instead.
void HandBack(void* context)
{
    // The flag, not the parser's error state, makes ColladaReadXmlFile drop the partial tree and
    // read the file again. Stopping the parser spares the rest of a parse whose result is no
    // longer wanted.
    BuilderOf(context).handedBack = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(context));
}

ColladaNodeForm FormOf(const xmlParserCtxt* ctxt)
{
    // Asked anew for each node because myDoc is set only once libxml2's own start-document handler
    // has run.
    return {ctxt->myDoc, (ctxt->options & XML_PARSE_COMPACT) && ctxt->dictNames,
            (ctxt->options & XML_PARSE_BIG_LINES) != 0};
}

// The line libxml2 gives the nodes it makes at this point of the parse.
int ParseLine(const xmlParserCtxt* ctxt) { return ctxt->linenumbers && ctxt->input ? ctxt->input->line : -1; }

// Grows the text character data goes on, as libxml2 joins the pieces it
// hands over into one node; false when memory ran out.
bool GrowText(ColladaXmlBlocks& blocks, ColladaTreeBuilder& builder, xmlNode* text, const xmlChar* bytes,
              size_t length)
{
    // A text other than the one grown last is measured first. Its room is taken as just its length
    // and the zero, so the next append moves it instead of writing past storage whose size is not
    // known here.
    if (builder.text != text) {
        builder.text = text;
        builder.textLength = std::strlen(reinterpret_cast<const char*>(text->content));
        builder.textRoom = builder.textLength + 1;
    }
    // libxml2's growth, so texts take the memory they took there.
    if (builder.textLength + length >= builder.textRoom) {
        // With 10 bytes in a room of 11, 5 more do not fit beside the zero (15 >= 11), so the new
        // room is (11 + 5) * 2 = 32. The doubling keeps a text that arrives in many pieces from
        // being copied for each one.
        const size_t room = (builder.textRoom + length) * 2;
        char* grown;
        // A set _private means the text already has an allocation of its own, which can be
        // resized. Otherwise the bytes lie in the node, a block or the dictionary and must be
        // copied out, into a block while small and into a separate allocation beyond that.
        if (text->_private) {
            void*& held = blocks.Text(SlotOf(text));
            grown = static_cast<char*>(xmlRealloc(held, room));
            if (!grown)
                return false;
            // The blocks' own entry must follow the move, since the text is later freed through
            // it.
            held = grown;
        } else if (room <= kSeparateTextBytes) {
            grown = static_cast<char*>(blocks.Take(room));
            std::memcpy(grown, text->content, builder.textLength);
        } else {
            grown = static_cast<char*>(xmlMalloc(room));
            if (!grown)
                return false;
            std::memcpy(grown, text->content, builder.textLength);
            // The slot is stored plus one so that slot 0 becomes 1 and stays distinct from null,
            // which means no separate text.
            text->_private = reinterpret_cast<void*>(static_cast<std::intptr_t>(blocks.AddText(grown)) + 1);
        }
        text->content = reinterpret_cast<xmlChar*>(grown);
        builder.textRoom = room;
    }
    // The growth above has left room for these bytes and the zero written after them.
    std::memcpy(text->content + builder.textLength, bytes, length);
    builder.textLength += length;
    text->content[builder.textLength] = 0;
    return true;
}

// The parser may hand over one run of text in several pieces. A piece that follows a text under
// the same parent is joined to it, and any other piece becomes a new node. Characters outside the
// root element have no parent and are dropped.
void OnCharacters(void* context, const xmlChar* bytes, int length)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    ColladaTreeBuilder& builder = BuilderOf(context);
    xmlNode* parent = ctxt->node;
    if (builder.handedBack || !parent || length < 0)
        return;
    xmlNode* last = parent->last;
    // The name is compared by pointer: libxml2 gives ordinary text nodes this very string, and a
    // text marked for output without escaping another one.
    if (last && last->type == XML_TEXT_NODE && last->name == xmlStringText) {
        if (!GrowText(*builder.blocks, builder, last, bytes, static_cast<size_t>(length)))
            HandBack(context);
        return;
    }
    const auto size = static_cast<size_t>(length);
    // The bytes after the piece are the parser's input, as libxml2 looks.
    const xmlChar* shared = IsSharedBlanks(bytes, size, bytes[size] == '<' && bytes[size + 1] != '!')
                                ? xmlDictLookup(ctxt->dict, bytes, length)
                                : nullptr;
    xmlNode* text = shared ? NewSharedText(FormOf(ctxt), *builder.blocks, shared, ParseLine(ctxt))
                           : NewText(FormOf(ctxt), *builder.blocks, bytes, size, true, ParseLine(ctxt));
    if (!text) {
        HandBack(context);
        return;
    }
    AppendChild(parent, text);
    // Remembering the new node spares GrowText measuring it when the next piece comes. A compact
    // text lies inside the node from the properties field on, so it starts with that whole space
    // as room and short pieces join without new memory.
    builder.text = text;
    builder.textLength = static_cast<size_t>(length);
    // A shared text is never grown in place.
    builder.textRoom = text->content == reinterpret_cast<xmlChar*>(&text->properties) ? kCompactTextBytes
                                                                                    : builder.textLength + 1;
}

// XML binds this prefix without a declaration, so no xmlns in the tree would answer for it. The
// callers hand such documents back.
bool IsXmlPrefix(const xmlChar* prefix) { return prefix && xmlStrEqual(prefix, BAD_CAST "xml"); }

// The copy lies in the blocks and goes with them, so it must not be freed singly. Null stays null,
// which is the prefix of a default namespace.
xmlChar* CopyName(ColladaXmlBlocks& blocks, const xmlChar* name)
{
    if (!name)
        return nullptr;
    const size_t length = std::strlen(reinterpret_cast<const char*>(name));
    auto* copy = static_cast<xmlChar*>(blocks.Take(length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Every attribute as the element's, or false where libxml2's builder
// would make what this one does not.
bool AddAttributes(xmlParserCtxt* ctxt, ColladaXmlBlocks& blocks, xmlNode* element, int count,
                   const xmlChar** attributes)
{
    xmlAttr* last = nullptr;
    for (int i = 0; i < count; ++i) {
        // libxml2 passes five pointers per attribute: local name, prefix, namespace URI, value
        // start and value end. The end is exclusive, so the value's length comes from the two
        // pointers and not from a terminator.
        const xmlChar** fields = attributes + 5 * i;
        const xmlChar* prefix = fields[1];
        // A prefix without a URI was not declared.
        if ((prefix && !fields[2]) || IsXmlPrefix(prefix))
            return false;
        const xmlChar* value = fields[3];
        const xmlChar* valueEnd = fields[4];
        const auto length = static_cast<size_t>(valueEnd - value);
        xmlAttr* attribute = AppendAttribute(blocks, element, fields[0], prefix, last);
        xmlNode* text = nullptr;
        if (*valueEnd != 0) {
            // The value as it stands in the input: one text node.
            text = NewText(FormOf(ctxt), blocks, value, length, true, ParseLine(ctxt));
        } else {
            // A value the parser rewrote: libxml2 parses it again into
            // nodes, which for one without references is one plain text.
            if (std::memchr(value, '&', length))
                return false;
            if (length > 0)
                text = NewText(FormOf(ctxt), blocks, value, length, false, -1);
        }
        // A missing text is a failure except for a rewritten value of length 0, whose attribute
        // rightly has no child. An empty value still standing in the input does get a text node.
        if (!text && (*valueEnd != 0 || length > 0))
            return false;
        if (text) {
            text->parent = reinterpret_cast<xmlNode*>(attribute);
            attribute->children = text;
            attribute->last = text;
        }
    }
    return true;
}

// The order matters: the element gets its own namespaces, is pushed and linked, and only then
// resolves an inherited namespace and takes its attributes. A hand-back halfway leaves a partial
// tree, which the reader discards whole.
void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    ColladaTreeBuilder& builder = BuilderOf(context);
    if (builder.handedBack)
        return;
    // Defaulted attributes come from a document type, a prefix without a URI is undeclared, and an
    // element with no open parent in a document that already has a child would be a second root.
    if (defaultedCount != 0 || (prefix && !uri) || IsXmlPrefix(prefix) || !ctxt->myDoc ||
        (!ctxt->node && ctxt->myDoc->children)) {
        HandBack(context);
        return;
    }
    ColladaXmlBlocks& blocks = *builder.blocks;
    xmlNode* parent = ctxt->node;
    // Only some fields are set here, and element->ns is tested below before it may have been set,
    // so the blocks must hand out zeroed memory.
    auto* element = static_cast<xmlNode*>(blocks.Take(sizeof(xmlNode)));
    element->type = XML_ELEMENT_NODE;
    // The parser's dictionary string is used without a copy, which is why ColladaReadXmlFile
    // insists on dictNames.
    element->name = localName;
    element->doc = ctxt->myDoc;
    SetLine(element, ParseLine(ctxt), false, false);
    xmlNs* lastNs = nullptr;
    for (int i = 0; i < namespaceCount; ++i) {
        // The namespaces array holds pairs of prefix and URI.
        const xmlChar* declared = namespaces[2 * i];
        if (IsXmlPrefix(declared)) {
            HandBack(context);
            return;
        }
        auto* ns = static_cast<xmlNs*>(blocks.Take(sizeof(xmlNs)));
        ns->type = XML_LOCAL_NAMESPACE;
        ns->href = CopyName(blocks, namespaces[2 * i + 1]);
        ns->prefix = CopyName(blocks, declared);
        if (lastNs)
            lastNs->next = ns;
        else
            element->nsDef = ns;
        lastNs = ns;
        // Both prefixes come from the parser's dictionary, where equal strings share one pointer.
        // For a default namespace both are null and match as well.
        if (uri && prefix == declared)
            element->ns = ns;
    }
    // This makes the element the context's current node, so the parent had to be read before it.
    if (nodePush(ctxt, element) < 0) {
        HandBack(context);
        return;
    }
    AppendChild(parent ? parent : reinterpret_cast<xmlNode*>(ctxt->myDoc), element);
    if (uri && !element->ns) {
        // The element's own declarations were tried in the loop above, so the search starts at the
        // parent.
        element->ns = xmlSearchNs(ctxt->myDoc, parent, prefix);
        if (!element->ns) {
            HandBack(context);
            return;
        }
    }
    // Attributes come last because their prefixes may be declared on this element or on one above
    // it.
    if (!AddAttributes(ctxt, blocks, element, attributeCount, attributes))
        HandBack(context);
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    if (BuilderOf(context).handedBack)
        return;
    // Resets libxml2's own bookkeeping for joining text, as its end handler does, before the
    // parent becomes the current node again.
    ctxt->nodemem = -1;
    nodePop(ctxt);
}

void OnComment(void* context, const xmlChar* value)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(context);
    ColladaTreeBuilder& builder = BuilderOf(context);
    if (builder.handedBack)
        return;
    xmlNode* parent = ctxt->node;
    // A comment before or after the root element has no current node, and one inside a document
    // type has inSubset set. Both belong to forms read by libxml2's builder.
    if (!parent || ctxt->inSubset != 0 || parent->type != XML_ELEMENT_NODE || !value) {
        HandBack(context);
        return;
    }
    auto* comment = static_cast<xmlNode*>(builder.blocks->Take(sizeof(xmlNode)));
    comment->type = XML_COMMENT_NODE;
    comment->name = xmlStringComment;
    comment->doc = ctxt->myDoc;
    comment->content = CopyText(*builder.blocks, comment, value, std::strlen(reinterpret_cast<const char*>(value)));
    // Tested before linking, so a comment without content does not enter the tree.
    if (!comment->content) {
        HandBack(context);
        return;
    }
    SetLine(comment, ParseLine(ctxt), false, false);
    AppendChild(parent, comment);
}

void OnInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { HandBack(context); }
void OnEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) { HandBack(context); }
void OnNotationDecl(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { HandBack(context); }
void OnAttributeDecl(void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar*, xmlEnumeration* tree)
{
    // libxml2 leaves the enumeration to this handler, so it must be freed even though the
    // declaration is not used.
    xmlFreeEnumeration(tree);
    HandBack(context);
}
void OnElementDecl(void* context, const xmlChar*, int, xmlElementContent*) { HandBack(context); }
void OnUnparsedEntityDecl(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    HandBack(context);
}
void OnReference(void* context, const xmlChar*) { HandBack(context); }
void OnInstruction(void* context, const xmlChar*, const xmlChar*) { HandBack(context); }
// A CDATA section is a node type of its own, which the handlers here do not build.
void OnCData(void* context, const xmlChar*, int) { HandBack(context); }

// The start and end of the document are not replaced, so libxml2 still makes the xmlDoc itself.
// Blank text reported as ignorable goes the same way as other characters.
void UseBlockHandlers(xmlSAXHandler& sax)
{
    sax.internalSubset = OnInternalSubset;
    sax.externalSubset = OnInternalSubset;
    sax.entityDecl = OnEntityDecl;
    sax.notationDecl = OnNotationDecl;
    sax.attributeDecl = OnAttributeDecl;
    sax.elementDecl = OnElementDecl;
    sax.unparsedEntityDecl = OnUnparsedEntityDecl;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.reference = OnReference;
    sax.characters = OnCharacters;
    sax.ignorableWhitespace = OnCharacters;
    sax.processingInstruction = OnInstruction;
    sax.comment = OnComment;
    sax.cdataBlock = OnCData;
}

// A document whose tree is in blocks says so with its private pointer.
ColladaXmlBlocks* BlocksOf(const xmlDoc* document)
{
    return document ? static_cast<ColladaXmlBlocks*>(document->_private) : nullptr;
}

// The tree must be cut off before xmlFreeDoc, which would otherwise free node by node what lies
// inside larger blocks. Deleting the blocks then releases the nodes in one step.
void FreeBlockDocument(xmlDoc* document, ColladaXmlBlocks* blocks)
{
    // libxml2 frees what the document holds besides its tree.
    document->children = nullptr;
    document->last = nullptr;
    document->_private = nullptr;
    xmlFreeDoc(document);
    delete blocks;
}

// Documents up to this size are read whole first, and a plain one is
// parsed from memory straight into its tree; above, the whole text held
// during the parse would take more memory than libxml2's own buffers.
constexpr long kWholeReadBytes = 16L << 10;

// Null covers every case left to the parser: a reference, a file that does not open, an unsuitable
// size, a short read or a form the scan declines.
xmlDoc* ScanWholeFile(const char* fileName, int options)
{
    // libxml2 opens a reference by its own rules.
    if (std::strstr(fileName, "://") || xmlStrncasecmp(BAD_CAST fileName, BAD_CAST "file:", 5) == 0)
        return nullptr;
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return nullptr;
    xmlDoc* document = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // The limit is 16 * 1024 = 16,384 bytes, itself included. Testing for more than 0 rejects
        // an empty file and also the -1 ftell gives on failure.
        if (size > 0 && size <= kWholeReadBytes && std::fseek(file, 0, SEEK_SET) == 0) {
            const auto bytes = static_cast<size_t>(size);
            if (auto* text = static_cast<char*>(xmlMalloc(bytes + kColladaScanPadding))) {
                if (std::fread(text, 1, bytes, file) == bytes) {
                    std::memset(text + bytes, 0, kColladaScanPadding);
                    document = ColladaScanXmlText(text, bytes, fileName, options);
                }
                // The text goes even when a document was made, so the tree must hold no pointer
                // into it.
                xmlFree(text);
            }
        }
    }
    std::fclose(file);
    return document;
}

} // namespace

xmlDoc* ColladaReadXmlFile(const char* fileName, int options)
{
    xmlInitParser();
    if (xmlDoc* scanned = fileName ? ScanWholeFile(fileName, options) : nullptr)
        return scanned;
    // As xmlReadFile parses, with these handlers.
    xmlParserCtxt* ctxt = xmlCreateURLParserCtxt(fileName, options);
    if (!ctxt)
        return nullptr;
    xmlCtxtUseOptions(ctxt, options);
    // The handlers replace SAX2 callbacks and keep dictionary names without copying them. A
    // context without either is read by libxml2 alone.
    if (!ctxt->sax || ctxt->sax->initialized != XML_SAX2_MAGIC || !ctxt->dictNames) {
        xmlFreeParserCtxt(ctxt);
        return xmlReadFile(fileName, nullptr, options);
    }
    ColladaTreeBuilder builder;
    builder.blocks = new ColladaXmlBlocks;
    UseBlockHandlers(*ctxt->sax);
    ctxt->_private = &builder;
    xmlParseDocument(ctxt);
    xmlDoc* document = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    // The builder is a local, so the context must not keep its address.
    ctxt->_private = nullptr;
    // A document that is not well formed is kept only in recovery mode, as xmlReadFile does.
    if (document && !builder.handedBack && (ctxt->wellFormed || ctxt->recovery)) {
        // From here on the document owns the blocks, and this pointer is how the freeing functions
        // tell it from one libxml2 built.
        document->_private = builder.blocks;
        // The document holds its own reference to the parser's names.
        xmlFreeParserCtxt(ctxt);
        return document;
    }
    if (document)
        FreeBlockDocument(document, builder.blocks);
    else
        delete builder.blocks;
    xmlFreeParserCtxt(ctxt);
    // A hand-back reads the file again from its start. Without one the parse itself failed, and
    // the result is null.
    return builder.handedBack ? xmlReadFile(fileName, nullptr, options) : nullptr;
}

void ColladaFreeXmlDocument(xmlDoc* document)
{
    if (!document)
        return;
    if (ColladaXmlBlocks* blocks = BlocksOf(document))
        FreeBlockDocument(document, blocks);
    else
        xmlFreeDoc(document);
}

// In a block document the node's own memory stays in its block until the document is freed; only a
// text with a separate allocation is released at once. Unlinking leaves text->doc in place, so the
// blocks can still be found.
void ColladaFreeTextNode(xmlNode* text)
{
    if (!text)
        return;
    xmlUnlinkNode(text);
    ColladaXmlBlocks* blocks = BlocksOf(text->doc);
    if (!blocks) {
        xmlFreeNode(text);
        return;
    }
    if (text->_private) {
        blocks->FreeText(SlotOf(text));
        text->_private = nullptr;
    }
    text->content = nullptr;
}

bool ColladaXmlTreeInBlocks(const xmlDoc* document) { return BlocksOf(document) != nullptr; }
