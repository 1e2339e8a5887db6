/*
 * Builds a libxml2 tree through a stack of open elements and puts it on disk in one step.
 * BeginElement links a new element and pushes it, attributes and text elements go to the top of
 * the stack, and EndElement pops it. Saving turns the tree into bytes in memory first, so the disk
 * is touched only once that has worked; ReplaceFile then fills a temporary file and renames it.
 */
#include "scene/core/zev_xml_writer.h"
#include "scene/core/zev_xml_text.h"

#include "scene/core/zev_encoding.h"
#include "scene/core/zev_string.h"

#include <libxml/xmlsave.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The characters of XML 1.0; anything else cannot be written, not even as a
// character reference, and would leave a file no parser reads back.
bool IsXmlChar(char32_t cp)
{
    // The gaps are the other control characters, the surrogates D800 to DFFF, and FFFE and FFFF.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}


bool WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        // One write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = write(fd, bytes, length);
        if (written < 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// The process umask, read without changing it (another thread may be
// creating files meanwhile); the usual 022 when it cannot be read.
mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            unsigned value = 0;
            // The value is octal: a line with 0022 gives 022, and a new file then gets 0666 & ~022
            // = 0644.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// A replaced file keeps its permissions; a new one gets what the umask
// leaves of read and write for all, as a plain creation would.
mode_t ModeForSave(const char* path)
{
    struct stat status;
    if (stat(path, &status) == 0)
        return status.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

// Writes a temporary file beside the target, then renames it over.
bool ReplaceFile(const char* path, const char* bytes, size_t length)
{
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // mkstemp fills in the X's in place, so the buffer then holds the real name.
    ZevString temporary(path);
    temporary += ".XXXXXX";
    const int fd = mkstemp(temporary.Buffer());
    if (fd < 0)
        return false;
    // mkstemp makes the file for its owner only, hence the fchmod. fsync comes before the rename
    // so that the target's name is not given to data still unwritten after a crash.
    bool ok = fchmod(fd, ModeForSave(path)) == 0 && WriteAll(fd, bytes, length) && fsync(fd) == 0;
    // close stands first so the descriptor is released even when an earlier step failed; its own
    // error counts as well.
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.Buffer(), path) == 0;
    if (!ok)
        unlink(temporary.Buffer());
    return ok;
}

}  // namespace

bool ZevIsXmlText(const char* text) { return ZevIsUTF8(text, IsXmlChar); }

bool ZevSaveXmlDocument(xmlDoc* document, const char* path)
{
    if (!document || !path || !*path)
        return false;
    xmlBuffer* buffer = xmlBufferCreate();
    if (!buffer)
        return false;
    bool ok = false;
    if (xmlSaveCtxt* context = xmlSaveToBuffer(buffer, "utf-8", XML_SAVE_FORMAT)) {
        const bool saved = xmlSaveDoc(context, document) >= 0;
        // Closing flushes what the context still holds, so the buffer is measured only afterwards.
        const bool closed = xmlSaveClose(context) >= 0;
        const int length = xmlBufferLength(buffer);
        ok = saved && closed && length > 0 &&
             ReplaceFile(path, reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(length));
    }
    xmlBufferFree(buffer);
    return ok;
}

// mValid reads mDocument, which is declared before it and therefore set first.
ZevXmlWriter::ZevXmlWriter() : mDocument(xmlNewDoc(ZevXmlText("1.0"))), mValid(mDocument != nullptr) {}

ZevXmlWriter::~ZevXmlWriter()
{
    // Frees every linked element too; the pointers in mOpen own nothing.
    if (mDocument)
        xmlFreeDoc(mDocument);
}

bool ZevXmlWriter::Fail()
{
    // Nothing sets this back to true, so one failure marks the writer for good.
    mValid = false;
    return false;
}

bool ZevXmlWriter::BeginElement(const char* name)
{
    if (!mDocument || !name)
        return Fail();
    xmlNode* element;
    if (mOpen.IsEmpty()) {
        // A document has one root, so beginning another element after the root was closed fails.
        if (xmlDocGetRootElement(mDocument))
            return Fail();
        element = xmlNewDocNode(mDocument, nullptr, ZevXmlText(name), nullptr);
        if (!element)
            return Fail();
        xmlDocSetRootElement(mDocument, element);
    } else {
        element = xmlNewChild(mOpen[mOpen.GetCount() - 1], nullptr, ZevXmlText(name), nullptr);
        if (!element)
            return Fail();
    }
    // The element is already in the tree here, so on failure the document still frees it.
    if (mOpen.Add(element) < 0)
        return Fail();
    return true;
}

bool ZevXmlWriter::AddAttribute(const char* name, const char* value)
{
    if (mOpen.IsEmpty() || !name || !value || !ZevIsXmlText(value))
        return Fail();
    // Setting a name again replaces the earlier value.
    if (!xmlSetProp(mOpen[mOpen.GetCount() - 1], ZevXmlText(name), ZevXmlText(value)))
        return Fail();
    return true;
}

bool ZevXmlWriter::AddElement(const char* name, const char* text)
{
    if (mOpen.IsEmpty() || !name || (text && !ZevIsXmlText(text)))
        return Fail();
    // Takes the text raw, so "a & b" needs no escaping by the caller; xmlNewChild would read the
    // "&" as the start of an entity. A null text makes an empty element.
    if (!xmlNewTextChild(mOpen[mOpen.GetCount() - 1], nullptr, ZevXmlText(name), ZevXmlText(text)))
        return Fail();
    return true;
}

bool ZevXmlWriter::EndElement()
{
    if (!mOpen.RemoveLast())
        return Fail();
    return true;
}

// Elements still open are written too, since each was linked into the tree when it was begun.
bool ZevXmlWriter::Save(const char* path) { return ZevSaveXmlDocument(mDocument, path); }
