/*
 * Builds XML documents in memory and saves them by writing a temporary file and renaming it over
 * the target. XmlDocumentWriter keeps the open elements in a stack, adds new nodes to the
 * innermost one, and turns invalid for good once a building step calls Fail, after which Save
 * refuses. Saving runs from ZevSaveXmlDocument through ReplaceFile and WriteXmlDocument to
 * libxml2, whose output reaches the file through XmlFileStage, passing a late-text filter first
 * when late texts are given. The save path carries the first system error out in errno.
 */
#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_late_text.h"
#include "scene/core/zev_xml_text.h"

#include "scene/core/zev_encoding.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_unicode_steps.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The characters of XML 1.0; anything else cannot be written, not even as a
// character reference, and would leave a file no parser reads back.
bool IsXmlChar(char32_t cp)
{
    // Leaves out the surrogates, 0xFFFE, 0xFFFF and the control characters below 0x20 other than
    // tab, line feed and carriage return.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The library's messages of this thread go nowhere while one is alive:
// the caller says what failed in its own words.
class XmlMessagesSilenced {
public:
    // The current handlers are stored by the initializers, before the body replaces them. Both
    // kinds are replaced, since the library can report through either.
    XmlMessagesSilenced()
        : mStructured(xmlStructuredError), mStructuredContext(xmlStructuredErrorContext), mGeneric(xmlGenericError),
          mGenericContext(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, &DropStructured);
        xmlSetGenericErrorFunc(nullptr, &DropGeneric);
    }
    ~XmlMessagesSilenced()
    {
        xmlSetStructuredErrorFunc(mStructuredContext, mStructured);
        xmlSetGenericErrorFunc(mGenericContext, mGeneric);
    }
    XmlMessagesSilenced(const XmlMessagesSilenced&) = delete;
    XmlMessagesSilenced& operator=(const XmlMessagesSilenced&) = delete;

private:
    static void DropStructured(void*, xmlError*) {}
    static void DropGeneric(void*, const char*, ...) {}

    xmlStructuredErrorFunc mStructured;
    void* mStructuredContext;
    xmlGenericErrorFunc mGeneric;
    void* mGenericContext;
};

// write may take fewer bytes than asked, so the loop continues from where it stopped. On failure
// errno still holds the cause, which Pass reads at once.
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
class XmlFileStage : public ZevXmlTextOutput {
public:
    static constexpr size_t kFlushSize = 1 << 20;

    // The allocation can fail, so Made must be checked before use. The descriptor is borrowed;
    // ReplaceFile closes it.
    explicit XmlFileStage(int fd) : mFd(fd), mBytes(static_cast<char*>(std::malloc(kFlushSize))) {}
    ~XmlFileStage() override { std::free(mBytes); }
    XmlFileStage(const XmlFileStage&) = delete;
    XmlFileStage& operator=(const XmlFileStage&) = delete;

    bool Made() const { return mBytes != nullptr; }
    bool Failed() const override { return mFailed; }
    // The system's error of the first write that failed; 0 for none.
    int Error() const { return mError; }
    bool Flush() { return Pass(mBytes, mUsed); }
    // Gives a place for length bytes, flushing first when they do not fit: with 1,000,000 bytes
    // staged, a request for 100,000 passes 1,048,576 and starts over at the front. Null means an
    // earlier failure, a failed flush or a request larger than the whole stage. The caller fills
    // the place and then calls Commit with no more than it asked for.
    char* Room(size_t length) override
    {
        if (mFailed || length > kFlushSize || (mUsed + length > kFlushSize && !Flush()))
            return nullptr;
        return mBytes + mUsed;
    }
    void Commit(size_t length) override { mUsed += length; }
    // What the library hands over, late-text references replaced when the
    // save has late texts.
    static int Write(void* context, const char* data, int length)
    {
        // libxml2 expects the number of bytes taken, or -1 to report an error.
        auto* stage = static_cast<XmlFileStage*>(context);
        if (length < 0 || stage->mFailed)
            return -1;
        const size_t size = static_cast<size_t>(length);
        if (stage->mFilter)
            return stage->mFilter->Write(data, size) ? length : -1;
        // Staged bytes must leave first to keep the file in order. A block larger than the stage
        // meets this condition too, so the direct Pass below comes after everything older.
        if (stage->mUsed + size > kFlushSize && !stage->Flush())
            return -1;
        if (size > kFlushSize)
            return stage->Pass(data, size) ? length : -1;
        std::memcpy(stage->mBytes + stage->mUsed, data, size);
        stage->mUsed += size;
        return length;
    }
    void SetFilter(ZevXmlLateTextFilter* filter) { mFilter = filter; }

private:
    // Pages written ahead of the closing fsync at a time.
    static constexpr off_t kWritebackSize = 8 << 20;

    // Bytes to the file; the staged ones go with them when they are the stage's.
    bool Pass(const char* bytes, size_t length)
    {
        // After the first failure nothing more is written, so mError keeps the original cause and
        // no later piece lands behind a gap.
        if (!mFailed && !WriteAll(mFd, bytes, length)) {
            mFailed = true;
            mError = errno;
        }
        // Tells a flush from a block passed directly; only a flush empties the stage.
        if (bytes == mBytes)
            mUsed = 0;
        mWritten += static_cast<off_t>(length);
        StartWriteback();
        return !mFailed;
    }
    // The file goes to the disk while the rest is made, so the closing
    // fsync waits for its last pages only, not for a whole large document.
    void StartWriteback()
    {
#ifdef SYNC_FILE_RANGE_WRITE
        // Starts a write-back once 8 MiB have gathered, which full 1 MiB flushes would reach at
        // every eighth. The call's result is ignored because the fsync in ReplaceFile decides
        // whether the data arrived.
        if (!mFailed && mWritten - mWrittenBack >= kWritebackSize) {
            sync_file_range(mFd, mWrittenBack, mWritten - mWrittenBack, SYNC_FILE_RANGE_WRITE);
            mWrittenBack = mWritten;
        }
#endif
    }

    int mFd;
    char* mBytes;
    size_t mUsed = 0;
    bool mFailed = false;
    int mError = 0;
    off_t mWritten = 0;
    off_t mWrittenBack = 0;
    // Null when there are no late texts. Not owned: it points to a local of WriteXmlDocument.
    ZevXmlLateTextFilter* mFilter = nullptr;
};

// Saves the document through the stage (formatted, UTF-8).
bool SaveThrough(XmlFileStage& stage, xmlDoc* document)
{
    // The null close callback leaves the descriptor open for the fsync that follows.
    xmlSaveCtxt* context = xmlSaveToIO(&XmlFileStage::Write, nullptr, &stage, "utf-8", XML_SAVE_FORMAT);
    if (!context)
        return false;
    const bool saved = xmlSaveDoc(context, document) >= 0;
    // Runs even after a failed save, because it frees the context; it also hands over the bytes
    // the library still buffers, so its result counts as well.
    const bool closed = xmlSaveClose(context) >= 0;
    return saved && closed && !stage.Failed();
}

// Streams the document into the open file.
// A failed write leaves its error in errno.
bool WriteXmlDocument(int fd, xmlDoc* document, ZevXmlLateTexts* lateTexts)
{
    XmlFileStage stage(fd);
    if (!stage.Made())
        return false;
    bool written = false;
    if (!lateTexts) {
        // The flush comes last, since the end of the document is still in the stage after the
        // library has closed.
        written = SaveThrough(stage, document) && stage.Flush();
    } else {
        ZevXmlLateTextFilter filter(*lateTexts, stage);
        stage.SetFilter(&filter);
        // Finish runs once the library has delivered its last byte and before the final flush, so
        // whatever it adds to the stage still reaches the file.
        written = SaveThrough(stage, document) && filter.Finish() && stage.Flush();
    }
    // Calls made since the failed write may have changed errno, so the recorded value is put back.
    if (!written && stage.Error() != 0)
        errno = stage.Error();
    return written;
}

// Writes a temporary file beside the target, then renames it over.
bool ReplaceFile(const char* path, xmlDoc* document, ZevXmlLateTexts* lateTexts)
{
    // The temporary name extends the target's path, which keeps both in one directory and lets
    // rename replace the target in a single step. mkstemp fills in the six X characters in place.
    ZevString temporary(path);
    temporary += ".XXXXXX";
    const int fd = mkstemp(temporary.Buffer());
    if (fd < 0)
        return false;
    // errno is left as the first failed step's.
    errno = 0;
    // mkstemp creates the file for its owner alone, so the mode is set first. The fsync comes
    // before the rename, so the target's name does not move to data that has not reached the disk.
    bool ok = fchmod(fd, ZevFileUtils::ModeForReplacing(path)) == 0 && WriteXmlDocument(fd, document, lateTexts) &&
              fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // close stands on the left so that it runs after a failure too. Its own error counts, but
    // replaces no earlier one.
    ok = close(fd) == 0 && ok;
    if (!ok && error == 0)
        error = errno;
    // The target is touched only when every step before has succeeded; until then the old file
    // stays as it was.
    if (ok) {
        ok = std::rename(temporary.Buffer(), path) == 0;
        error = ok ? 0 : errno;
    }
    if (!ok)
        unlink(temporary.Buffer());
    // unlink may have changed errno, so the saved error is restored last.
    errno = error;
    return ok;
}

}  // namespace

bool ZevIsXmlName(const char* name) { return name && xmlValidateName(ZevXmlText(name), 0) == 0; }

bool ZevIsXmlText(const char* text) { return ZevIsUTF8(text, IsXmlChar); }

ZevString ZevXmlHoldableText(const char* text, ZevXmlTextChanges* changes)
{
    // Text that can be held as it is comes back unchanged, with null giving an empty string.
    // Otherwise each bad piece is swapped for the replacement character: an "a", a byte 0x01 and a
    // "b" keep both letters, count one unheld character and record 1 as the first.
    ZevXmlTextChanges found;
    if (!text || ZevIsXmlText(text)) {
        if (changes)
            *changes = found;
        return ZevString(text ? text : "");
    }
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    ZevString holdable;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const auto* end = at + std::strlen(text);
    while (at != end) {
        const unsigned char* start = at;
        bool wellFormed = true;
        // The step moves at forward, so start to at is the piece just read.
        const char32_t cp = ZevDecodeUtf8Step(at, end, &wellFormed);
        if (!wellFormed) {
            if (found.notUtf8 == 0)
                found.firstNotUtf8 = *start;
            // Counts bytes, whereas unheld counts characters; one malformed step gives one
            // replacement however many bytes it covered.
            found.notUtf8 += static_cast<int>(at - start);
            holdable += kReplacement;
        } else if (!IsXmlChar(cp)) {
            if (found.unheld++ == 0)
                found.firstUnheld = cp;
            holdable += kReplacement;
        } else {
            holdable += ZevString(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
        }
    }
    if (changes)
        *changes = found;
    return holdable;
}

bool ZevSaveXmlDocument(xmlDoc* document, const char* path, ZevXmlLateTexts* lateTexts)
{
    if (!document || !path || !*path)
        return false;
    // Lives until ReplaceFile has returned, so the previous handlers come back on success and
    // failure alike.
    const XmlMessagesSilenced silenced;
    return ReplaceFile(path, document, lateTexts);
}

// mValid is computed from mDocument, so the class must declare mDocument first. If the allocation
// fails, the writer starts out invalid and each later call fails.
XmlDocumentWriter::XmlDocumentWriter() : mDocument(xmlNewDoc(ZevXmlText("1.0"))), mValid(mDocument != nullptr) {}

XmlDocumentWriter::~XmlDocumentWriter()
{
    // Frees the elements with the document, including one taken over by SetRoot.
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
    // xmlNewDocNode reads its content as markup, where a plain ampersand would begin an entity
    // reference, so the text is escaped first.
    xmlChar* encoded = text ? xmlEncodeEntitiesReentrant(mDocument, ZevXmlText(text)) : nullptr;
    if (text && !encoded) {
        Fail();
        return nullptr;
    }
    xmlNode* element = xmlNewDocNode(mDocument, nullptr, ZevXmlText(name), encoded);
    // The node keeps its own copy of the content, so the escaped text is released whether or not
    // the node was made.
    xmlFree(encoded);
    if (!element) {
        Fail();
        return nullptr;
    }
    // With no element open the parent is the root, so elements added after the root was closed
    // still go below it. Before there is a root, the new element becomes it.
    xmlNode* parent = mOpen.IsEmpty() ? mRoot : mOpen[mOpen.GetCount() - 1];
    if (!mRoot) {
        mRoot = element;
        xmlDocSetRootElement(mDocument, element);
        return element;
    }
    if (!xmlAddChild(parent, element)) {
        // A node that was not linked does not belong to the document and would leak.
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
    // The element is already in the tree at this point; Fail keeps the half-tracked document from
    // being saved.
    if (mOpen.Add(element) < 0)
        return Fail();
    return mValid;
}

bool XmlDocumentWriter::AddElement(const char* name, const char* text)
{
    // The element is not opened, so a following AddAttribute or AddText applies to the element
    // that was open before.
    return CreateElement(name, text) != nullptr;
}

bool XmlDocumentWriter::EndElement()
{
    if (!mValid)
        return false;
    // One EndElement too many makes the writer invalid.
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
    // Unlike xmlNewDocNode, xmlNewDocText takes the text literally, so it is not escaped here.
    xmlNode* node = xmlNewDocText(mDocument, ZevXmlText(text));
    if (!node)
        return Fail();
    // libxml2 may merge the new text into a neighbouring text node and free the new one, so node
    // must not be used after success.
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
    // A name the element already has gets the new value, so the last call wins.
    if (!xmlSetProp(mOpen[mOpen.GetCount() - 1], ZevXmlText(name), ZevXmlText(value)))
        return Fail();
    return true;
}

bool XmlDocumentWriter::SetRoot(xmlNode* element)
{
    // A refusal here does not invalidate the writer, and the element stays with the caller; on
    // success the document owns it. The new root is not opened, so text and attributes still need
    // a BeginElement first.
    if (!mValid || !element || mRoot)
        return false;
    mRoot = element;
    xmlDocSetRootElement(mDocument, element);
    return true;
}

bool XmlDocumentWriter::Save(const char* path)
{
    // Elements still open do not prevent saving, because the tree is complete after each step.
    if (!mValid || !mRoot)
        return false;
    return ZevSaveXmlDocument(mDocument, path);
}
