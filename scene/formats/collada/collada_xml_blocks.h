#pragma once

// The blocks a document's tree is built in and the nodes made in them as
// libxml2's builder makes its own (internal to the COLLADA reader).

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_array.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ColladaXmlBlocksDetail {

// Blocks grow from the first to the largest size, so that a small
// document's tree takes little more than it holds.
constexpr size_t kFirstBlockBytes = 2 * 1024;
constexpr size_t kBlockBytes = 64 * 1024;
// Larger pieces get a block of their own.
constexpr size_t kOwnBlockBytes = kBlockBytes / 4;
// Texts from this length are separate allocations, so that a mesh's
// number texts can be freed as soon as they are read. They are libxml2's,
// as its own builder's texts are: the toolkit's allocator asks for huge
// pages on large blocks, which would keep more of a growing text resident.
constexpr size_t kSeparateTextBytes = 256;
// libxml2 keeps a shorter text inside its node (XML_PARSE_COMPACT).
constexpr size_t kCompactTextBytes = 2 * sizeof(void*);

// The memory of one document's tree.
class ColladaXmlBlocks {
public:
    ColladaXmlBlocks() = default;
    ColladaXmlBlocks(const ColladaXmlBlocks&) = delete;
    ColladaXmlBlocks& operator=(const ColladaXmlBlocks&) = delete;
    ~ColladaXmlBlocks()
    {
        while (mBlocks) {
            Block* previous = mBlocks->previous;
            ZevFree(mBlocks);
            mBlocks = previous;
        }
        for (void* text : mTexts) {
            if (text)
                xmlFree(text);
        }
    }

    // Zeroed, aligned for any node (pointers).
    void* Take(size_t bytes)
    {
        bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
        if (bytes > kOwnBlockBytes) {
            Block* own = NewBlock(bytes);
            // Behind the current block, which stays the one taken from.
            if (mBlocks) {
                own->previous = mBlocks->previous;
                mBlocks->previous = own;
            } else {
                mBlocks = own;
                mTop = mEnd = nullptr;
            }
            char* piece = reinterpret_cast<char*>(own + 1);
            std::memset(piece, 0, bytes);
            return piece;
        }
        if (static_cast<size_t>(mEnd - mTop) < bytes) {
            const size_t size = mNextBlockBytes > bytes ? mNextBlockBytes : bytes;
            if (mNextBlockBytes < kBlockBytes)
                mNextBlockBytes *= 2;
            Block* block = NewBlock(size);
            block->previous = mBlocks;
            mBlocks = block;
            mTop = reinterpret_cast<char*>(block + 1);
            mEnd = mTop + size;
        }
        char* piece = mTop;
        mTop += bytes;
        std::memset(piece, 0, bytes);
        return piece;
    }

    // A separate text; its slot goes into the node that holds it.
    int AddText(void* text) { return mTexts.Add(text); }
    void*& Text(int slot) { return mTexts[slot]; }
    void FreeText(int slot)
    {
        xmlFree(mTexts[slot]);
        mTexts[slot] = nullptr;
    }

private:
    // Nodes, attributes and namespaces hold pointers and integers only.
    static constexpr size_t kAlign = alignof(void*);
    struct alignas(std::max_align_t) Block {
        Block* previous;
    };
    static Block* NewBlock(size_t bytes)
    {
        auto* block = static_cast<Block*>(ZevMalloc(sizeof(Block) + bytes));
        block->previous = nullptr;
        return block;
    }

    Block* mBlocks = nullptr;
    size_t mNextBlockBytes = kFirstBlockBytes;
    char* mTop = nullptr;
    char* mEnd = nullptr;
    ZevArray<void*> mTexts;
};

inline int SlotOf(const xmlNode* node) { return static_cast<int>(reinterpret_cast<std::intptr_t>(node->_private)) - 1; }

// A copy of bytes as a node's text: separate from the blocks from
// kSeparateTextBytes on, its slot kept in the node; null when memory ran
// out.
inline xmlChar* CopyText(ColladaXmlBlocks& blocks, xmlNode* node, const xmlChar* bytes, size_t length)
{
    char* copy;
    if (length >= kSeparateTextBytes) {
        copy = static_cast<char*>(xmlMalloc(length + 1));
        if (!copy)
            return nullptr;
        node->_private = reinterpret_cast<void*>(static_cast<std::intptr_t>(blocks.AddText(copy)) + 1);
    } else {
        copy = static_cast<char*>(blocks.Take(length + 1));
    }
    std::memcpy(copy, bytes, length);
    copy[length] = 0;
    return reinterpret_cast<xmlChar*>(copy);
}

// The line libxml2 gives a node made at line (none when negative); past
// 65,535 a text keeps it apart when bigLines.
inline void SetLine(xmlNode* node, int line, bool keepBigLine, bool bigLines)
{
    if (line < 0)
        return;
    if (static_cast<unsigned>(line) < static_cast<unsigned>(USHRT_MAX)) {
        node->line = static_cast<unsigned short>(line);
        return;
    }
    node->line = USHRT_MAX;
    if (keepBigLine && bigLines)
        node->psvi = reinterpret_cast<void*>(static_cast<std::ptrdiff_t>(line));
}

// How libxml2's builder makes the nodes of a document.
struct ColladaNodeForm {
    xmlDoc* doc;
    // Short texts inside their nodes.
    bool compact;
    // Lines past 65,535 kept on texts.
    bool bigLines;
};

// A text node as libxml2's parse makes one at line (short texts inside
// the node); withLine false for the text libxml2 parses again from a
// value the parser rewrote, which gets neither. Null when memory ran out.
inline xmlNode* NewText(const ColladaNodeForm& form, ColladaXmlBlocks& blocks, const xmlChar* bytes, size_t length,
                        bool withLine, int line)
{
    auto* node = static_cast<xmlNode*>(blocks.Take(sizeof(xmlNode)));
    node->type = XML_TEXT_NODE;
    node->name = xmlStringText;
    node->doc = form.doc;
    if (withLine && form.compact && length < kCompactTextBytes) {
        auto* inside = reinterpret_cast<xmlChar*>(&node->properties);
        std::memcpy(inside, bytes, length);
        inside[length] = 0;
        node->content = inside;
    } else {
        node->content = CopyText(blocks, node, bytes, length);
        if (!node->content)
            return nullptr;
    }
    if (withLine)
        SetLine(node, line, true, form.bigLines);
    return node;
}

// libxml2 keeps the layout between elements once per document: a text
// of blanks shorter than this, which markup other than a comment follows.
constexpr size_t kSharedBlanksBytes = 60;

inline bool IsSharedBlanks(const xmlChar* bytes, size_t length, bool markupAfter)
{
    if (length < kCompactTextBytes || length >= kSharedBlanksBytes || !markupAfter)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const xmlChar c = bytes[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// A text node whose text is held elsewhere (shared blanks), at line.
inline xmlNode* NewSharedText(const ColladaNodeForm& form, ColladaXmlBlocks& blocks, const xmlChar* shared, int line)
{
    auto* node = static_cast<xmlNode*>(blocks.Take(sizeof(xmlNode)));
    node->type = XML_TEXT_NODE;
    node->name = xmlStringText;
    node->doc = form.doc;
    node->content = const_cast<xmlChar*>(shared);
    SetLine(node, line, true, form.bigLines);
    return node;
}

inline void AppendChild(xmlNode* parent, xmlNode* child)
{
    child->parent = parent;
    if (!parent->children) {
        parent->children = child;
    } else {
        parent->last->next = child;
        child->prev = parent->last;
    }
    parent->last = child;
}

// An attribute of element after last (null: its first), in its
// namespace of prefix as libxml2 looks it up from the element; last
// becomes it. Its value is for the caller to give.
inline xmlAttr* AppendAttribute(ColladaXmlBlocks& blocks, xmlNode* element, const xmlChar* name,
                                const xmlChar* prefix, xmlAttr*& last)
{
    auto* attribute = static_cast<xmlAttr*>(blocks.Take(sizeof(xmlAttr)));
    attribute->type = XML_ATTRIBUTE_NODE;
    attribute->name = name;
    attribute->parent = element;
    attribute->doc = element->doc;
    attribute->ns = prefix ? xmlSearchNs(element->doc, element, prefix) : nullptr;
    if (last) {
        last->next = attribute;
        attribute->prev = last;
    } else {
        element->properties = attribute;
    }
    last = attribute;
    return attribute;
}

} // namespace ColladaXmlBlocksDetail
