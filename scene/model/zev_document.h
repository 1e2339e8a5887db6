#pragma once

// Documents own the objects connected to them: a scene holds a node
// hierarchy, a library holds objects kept for reuse. A document also owns
// a document info (not a member, not listed by the manager), one take info
// per animation stack, and knows its off-load peripheral.

#include "scene/core/zev_array.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_collection.h"

class ZevDocumentInfo;
class ZevTakeInfo;

class ZevDocument : public ZevRegisteredClass<ZevDocument, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevDocument() override;

    // ---- object operations
    ZevObject& Copy(const ZevObject& other) override;
    void Compact() override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    ZevPeripheral* GetPeripheral() override { return mPeripheral; }
    void SetDocument(ZevObject* document) override;
    // Refuses a member the document already has.
    bool ConnectNotify(const ZevConnectEvent& event) override;
    // Destroys the document info, then disconnects every member.
    bool DisconnectAllMembers() override;
    bool Clear() { return DisconnectAllMembers(); }
    virtual bool IsRootMember(const ZevObject* object) const;

    // ---- document info, peripheral
    ZevDocumentInfo* GetDocumentInfo() const { return mDocumentInfo; }
    // Destroys the held info; no connection is made for the new one.
    void SetDocumentInfo(ZevDocumentInfo* info);
    void SetPeripheral(ZevPeripheral* peripheral) { mPeripheral = peripheral; }

    // ---- content off-loading: the number of members off-loaded or loaded
    int UnloadContent(ZevStatus* status = nullptr);
    int LoadContent(ZevStatus* status = nullptr);

    // ---- root members (sources of "SourceObject")
    int GetRootMemberCount(ZevCriteria criteria) const;
    ZevObject* GetRootMember(ZevCriteria criteria, int index = 0) const;

    // ---- animation stacks and takes
    // A stack holding one layer "Layer0"; refused for a name in use.
    bool CreateAnimStack(const char* name, ZevStatus* status = nullptr);
    bool RemoveAnimStack(const char* name);
    // Strings from ZevMalloc, owned by the array.
    void FillAnimStackNameArray(ZevArray<ZevString*>& names) const;
    // Only for a take named like a stack; the stack takes its spans.
    bool SetTakeInfo(const ZevTakeInfo& take);
    ZevTakeInfo* GetTakeInfo(const ZevString& name) const;
    int GetTakeInfoCount() const { return mTakeInfos.GetCount(); }

    // ---- documents linked through property templates
    int GetReferencingDocuments(ZevArray<ZevDocument*>& documents) const;
    int GetReferencingObjects(const ZevDocument* document, ZevArray<ZevObject*>& objects) const;
    int GetReferencedDocuments(ZevArray<ZevDocument*>& documents) const;
    int GetReferencedObjects(const ZevDocument* document, ZevArray<ZevObject*>& objects) const;

    // ---- nesting
    // "Root::Parent::Child".
    ZevString GetPathToRootDocument() const;
    // Root document first, this one last.
    void GetDocumentPathToRootDocument(ZevArray<ZevDocument*>& documents, bool firstCall = true) const;
    // This document's own document; null at the top.
    ZevDocument* GetOwnerDocument() const;
    // A document of that name made with the container's manager and
    // connected inside the container; null without either.
    static ZevDocument* CreateSubDocument(ZevObject* container, const char* name);

    // File names of textures, lights and binding tables become videos.
    void ConnectVideos();

    ZevProperty Roots;
    ZevTypedProperty<ZevString> ActiveAnimStackName;

protected:
    void DestroyTakeInfos();
    const ZevArray<ZevTakeInfo*>& GetTakeInfos() const { return mTakeInfos; }

private:
    void ShrinkTakeInfos();

    ZevArray<ZevTakeInfo*> mTakeInfos;
    ZevPeripheral* mPeripheral = nullptr;
    ZevDocumentInfo* mDocumentInfo = nullptr;
};
