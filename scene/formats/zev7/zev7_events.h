/*
 * Carries the news of a ZEV 7 import or export to whoever listens on a document's emitter. The
 * four import and export events differ only in their type and name and share one template base
 * that holds the document pointer. The fifth stands apart: it holds four strings about a document
 * that is referred to and not the document itself.
 */
#pragma once

// Events raised around a ZEV 7 read or write, and for documents a read
// refers to.

#include "scene/core/zev_event.h"
#include "scene/core/zev_string.h"

class ZevDocument;

// T is the derived event class itself, so each event gets its own ZevEvent<T> base. The document
// pointer is kept as given and is not deleted here.
template <typename T>
class Zev7DocumentEvent : public ZevEvent<T> {
public:
    explicit Zev7DocumentEvent(ZevDocument* document) : mDocument(document) {}
    ZevDocument* GetDocument() const { return mDocument; }

private:
    ZevDocument* mDocument;
};

class ZevEventPreImport : public Zev7DocumentEvent<ZevEventPreImport> {
public:
    using Zev7DocumentEvent::Zev7DocumentEvent;
    static const char* EventName() { return "ZevEventPreImport"; }
};

class ZevEventPostImport : public Zev7DocumentEvent<ZevEventPostImport> {
public:
    using Zev7DocumentEvent::Zev7DocumentEvent;
    static const char* EventName() { return "ZevEventPostImport"; }
};

class ZevEventPreExport : public Zev7DocumentEvent<ZevEventPreExport> {
public:
    using Zev7DocumentEvent::Zev7DocumentEvent;
    static const char* EventName() { return "ZevEventPreExport"; }
};

class ZevEventPostExport : public Zev7DocumentEvent<ZevEventPostExport> {
public:
    using Zev7DocumentEvent::Zev7DocumentEvent;
    static const char* EventName() { return "ZevEventPostExport"; }
};

// A file read names a document it refers to by URL: who listens may load it.
class ZevEventReferencedDocument : public ZevEvent<ZevEventReferencedDocument> {
public:
    ZevEventReferencedDocument(const ZevString& documentName, const ZevString& objectType,
                               const ZevString& parentDocumentPath, const ZevString& filePathUrl)
        : mDocumentName(documentName), mObjectType(objectType), mParentDocumentPath(parentDocumentPath),
          mFilePathUrl(filePathUrl)
    {
    }
    static const char* EventName() { return "ZevEventReferencedDocument"; }
    // The getters hand out references into the event, so a listener that needs a string after the
    // event is gone has to copy it.
    const ZevString& GetDocumentName() const { return mDocumentName; }
    const ZevString& GetObjectType() const { return mObjectType; }
    const ZevString& GetParentDocumentPath() const { return mParentDocumentPath; }
    const ZevString& GetFilePathUrl() const { return mFilePathUrl; }

private:
    ZevString mDocumentName;
    ZevString mObjectType;
    ZevString mParentDocumentPath;
    ZevString mFilePathUrl;
};
