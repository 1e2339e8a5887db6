#pragma once

// Events raised around a ZEV 7 read or write, each carrying the document.

#include "scene/core/zev_event.h"

class ZevDocument;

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
