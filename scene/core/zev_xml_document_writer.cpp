#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_text.h"

#include "scene/core/zev_encoding.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_string.h"

#include <libxml/xmlsave.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The characters of XML 1.0; anything else cannot be written, not even as a
// character reference, and would leave a file no parser reads back.
bool IsXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}


bool WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Bytes the library hands over, passed on to the file in large writes: its
// own pieces are a few kilobytes each.
struct XmlFileStage {
    static constexpr size_t kFlushSize = 1 << 20;
    int fd;
    char* bytes;
    size_t used;
    bool failed;

    bool Flush()
    {
        failed = failed || !WriteAll(fd, bytes, used);
        used = 0;
        return !failed;
    }
    static int Write(void* context, const char* data, int length)
    {
        auto* stage = static_cast<XmlFileStage*>(context);
        if (length < 0 || stage->failed)
            return -1;
        const size_t size = static_cast<size_t>(length);
        if (stage->used + size > kFlushSize && !stage->Flush())
            return -1;
        if (size > kFlushSize)
            return WriteAll(stage->fd, data, size) ? length : -1;
        std::memcpy(stage->bytes + stage->used, data, size);
        stage->used += size;
        return length;
    }
};

// Streams the document into the open file.
bool WriteXmlDocument(int fd, xmlDoc* document)
{
    XmlFileStage stage{fd, static_cast<char*>(std::malloc(XmlFileStage::kFlushSize)), 0, false};
    if (!stage.bytes)
        return false;
    bool ok = false;
    if (xmlSaveCtxt* context = xmlSaveToIO(&XmlFileStage::Write, nullptr, &stage, "utf-8", XML_SAVE_FORMAT)) {
        const bool saved = xmlSaveDoc(context, document) >= 0;
        const bool closed = xmlSaveClose(context) >= 0;
        ok = saved && closed && !stage.failed && stage.Flush();
    }
    std::free(stage.bytes);
    return ok;
}

// Writes a temporary file beside the target, then renames it over.
bool ReplaceFile(const char* path, xmlDoc* document)
{
    ZevString temporary(path);
    temporary += ".XXXXXX";
    const int fd = mkstemp(temporary.Buffer());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, ZevFileUtils::ModeForReplacing(path)) == 0 && WriteXmlDocument(fd, document) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.Buffer(), path) == 0;
    if (!ok)
        unlink(temporary.Buffer());
    return ok;
}

}  // namespace

bool ZevIsXmlName(const char* name) { return name && xmlValidateName(ZevXmlText(name), 0) == 0; }

bool ZevIsXmlText(const char* text) { return ZevIsUTF8(text, IsXmlChar); }

bool ZevSaveXmlDocument(xmlDoc* document, const char* path)
{
    if (!document || !path || !*path)
        return false;
    return ReplaceFile(path, document);
}

XmlDocumentWriter::XmlDocumentWriter() : mDocument(xmlNewDoc(ZevXmlText("1.0"))), mValid(mDocument != nullptr) {}

XmlDocumentWriter::~XmlDocumentWriter()
{
    if (mDocument)
        xmlFreeDoc(mDocument);
}

bool XmlDocumentWriter::Fail()
{
    mValid = false;
    return false;
}

xmlNode* XmlDocumentWriter::CreateElement(const char* name, const char* text)
{
    if (!mValid)
        return nullptr;
    if (!ZevIsXmlName(name) || (text && !ZevIsXmlText(text))) {
        Fail();
        return nullptr;
    }
    xmlChar* encoded = text ? xmlEncodeEntitiesReentrant(mDocument, ZevXmlText(text)) : nullptr;
    if (text && !encoded) {
        Fail();
        return nullptr;
    }
    xmlNode* element = xmlNewDocNode(mDocument, nullptr, ZevXmlText(name), encoded);
    xmlFree(encoded);
    if (!element) {
        Fail();
        return nullptr;
    }
    xmlNode* parent = mOpen.IsEmpty() ? mRoot : mOpen[mOpen.GetCount() - 1];
    if (!mRoot) {
        mRoot = element;
        xmlDocSetRootElement(mDocument, element);
        return element;
    }
    if (!xmlAddChild(parent, element)) {
        xmlFreeNode(element);
        Fail();
        return nullptr;
    }
    return element;
}

bool XmlDocumentWriter::BeginElement(const char* name)
{
    xmlNode* element = CreateElement(name, nullptr);
    if (!element)
        return false;
    if (mOpen.Add(element) < 0)
        return Fail();
    return mValid;
}

bool XmlDocumentWriter::AddElement(const char* name, const char* text)
{
    return CreateElement(name, text) != nullptr;
}

bool XmlDocumentWriter::EndElement()
{
    if (!mValid)
        return false;
    if (!mOpen.RemoveLast())
        return Fail();
    return true;
}

bool XmlDocumentWriter::AddText(const char* text)
{
    if (!mValid)
        return false;
    if (mOpen.IsEmpty() || !text || !ZevIsXmlText(text))
        return Fail();
    xmlNode* node = xmlNewDocText(mDocument, ZevXmlText(text));
    if (!node)
        return Fail();
    if (!xmlAddChild(mOpen[mOpen.GetCount() - 1], node)) {
        xmlFreeNode(node);
        return Fail();
    }
    return true;
}

bool XmlDocumentWriter::AddAttribute(const char* name, const char* value)
{
    if (!mValid)
        return false;
    if (mOpen.IsEmpty() || !ZevIsXmlName(name) || !value || !ZevIsXmlText(value))
        return Fail();
    if (!xmlSetProp(mOpen[mOpen.GetCount() - 1], ZevXmlText(name), ZevXmlText(value)))
        return Fail();
    return true;
}

bool XmlDocumentWriter::SetRoot(xmlNode* element)
{
    if (!mValid || !element || mRoot)
        return false;
    mRoot = element;
    xmlDocSetRootElement(mDocument, element);
    return true;
}

bool XmlDocumentWriter::Save(const char* path)
{
    if (!mValid || !mRoot)
        return false;
    return ZevSaveXmlDocument(mDocument, path);
}
