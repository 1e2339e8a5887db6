#pragma once

// A log message: a message of one of fifteen kinds that carries a raw text,
// in which "{key}" stands for the value stored under key, and an optional
// id under which a translation of the text is looked up.

#include "scene/core/zev_message.h"
#include "scene/core/zev_status.h"

#include <cstdint>

class ZevTranslationTable;

class ZevLogMsg : public ZevMessage {
public:
    static constexpr const char* kRawMessageKey = "ZevLogMsgRawMessage";
    static constexpr const char* kIdKey = "ZevLogMsgID";

    // Each gives a new message (release with Destroy) holding the class, the
    // raw text and the id. Progress, granularity, completeness and plug-in
    // codes are accepted and not kept. A null text or id stores nothing for it.
    static ZevLogMsg* Create(const char* className);
    static ZevLogMsg* CreateDebug(const char* text, const char* id);
    static ZevLogMsg* CreateInfo(const char* text, const char* id);
    static ZevLogMsg* CreateWarning(const char* text, const char* id);
    static ZevLogMsg* CreateFatal(const char* text, const char* id);
    static ZevLogMsg* CreateError(const char* text, const char* id);
    static ZevLogMsg* CreateErrorFromStatus(const ZevStatus& status, const char* id);
    static ZevLogMsg* CreateProgress(const char* text, float progress, const char* id);
    static ZevLogMsg* CreateBeginOp(const char* text, const char* id, float granularity, float completeness);
    static ZevLogMsg* CreateEndOp(const char* text, const char* id);
    static ZevLogMsg* CreateJournal(const char* text, const char* id);
    static ZevLogMsg* CreateInvalidImages(const char* text, const char* id);
    static ZevLogMsg* CreateOOPRendererCrash(const char* text, const char* id);
    static ZevLogMsg* CreateInsufficientDisk(const char* text, const char* id);
    static ZevLogMsg* CreateInsufficientMemory(const char* text, const char* id);
    static ZevLogMsg* CreatePluginError(const char* text, uint32_t code, const char* id);

    ZevLogMsg() = default;
    explicit ZevLogMsg(const char* className) : ZevMessage(className) {}

    ZevString GetTypeName() const override;

    // Writes the text, translated through the table when one is given, with
    // every "{key}" whose key has a value replaced by that value. At most
    // size - 1 characters and a terminator; false when the text was cut, and
    // false with the buffer untouched when there is no buffer, no room or no
    // raw text.
    virtual bool Format(char* buffer, int size, const ZevTranslationTable* table) const;
    // The label registered for exactly this class, or "LOG".
    virtual const char* GetLabel() const;

private:
    static ZevLogMsg* CreateKind(const char* className, const char* text, const char* id);
};
