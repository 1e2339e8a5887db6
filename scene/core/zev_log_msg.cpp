/*
 * Builds log messages as sets of keyed values and turns one into text on request. The factories
 * for the kinds pass their class string to CreateKind, which stores the raw text and the id.
 * Format picks the raw text or its translation as the pattern, then copies it into the caller's
 * buffer through BoundedWriter, replacing keys in braces by stored values.
 */
#include "scene/core/zev_log_msg.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_translation_table.h"

#include <cstring>
#include <new>

namespace {

// Fills a caller's buffer, keeping the last byte for the terminator.
class BoundedWriter {
public:
    // The size must be at least 1: mUsed then stays at or below mRoom, and Terminate writes within
    // the buffer. With size 4 three characters fit, with size 1 only the terminator.
    BoundedWriter(char* buffer, int size) : mBuffer(buffer), mRoom(size - 1) {}

    bool Put(char c)
    {
        if (mUsed >= mRoom)
            return false;
        mBuffer[mUsed++] = c;
        return true;
    }

    // Writes as much of the text as fits; false means that the rest was dropped.
    bool Put(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            if (!Put(text[i]))
                return false;
        }
        return true;
    }

    void Terminate() { mBuffer[mUsed] = '\0'; }

private:
    char* mBuffer;
    int mRoom;
    int mUsed = 0;
};

}  // namespace

ZevLogMsg* ZevLogMsg::Create(const char* className)
{
    // No raw text is stored here, so Format fails on such a message until one is set.
    return new (ZevMalloc(sizeof(ZevLogMsg))) ZevLogMsg(className);
}

ZevLogMsg* ZevLogMsg::CreateKind(const char* className, const char* text, const char* id)
{
    ZevLogMsg* message = Create(className);
    message->SetValue(kRawMessageKey, text);
    message->SetValue(kIdKey, id);
    return message;
}

ZevLogMsg* ZevLogMsg::CreateDebug(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:Debug", text, id);
}

ZevLogMsg* ZevLogMsg::CreateInfo(const char* text, const char* id) { return CreateKind("ZevLogMsg:Info", text, id); }

ZevLogMsg* ZevLogMsg::CreateWarning(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:Warning", text, id);
}

ZevLogMsg* ZevLogMsg::CreateFatal(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:Fatal", text, id);
}

ZevLogMsg* ZevLogMsg::CreateError(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:Error", text, id);
}

ZevLogMsg* ZevLogMsg::CreateErrorFromStatus(const ZevStatus& status, const char* id)
{
    return CreateKind("ZevLogMsg:Error", status.GetErrorText(), id);
}

ZevLogMsg* ZevLogMsg::CreateProgress(const char* text, float, const char* id)
{
    return CreateKind("ZevLogMsg:Progress", text, id);
}

ZevLogMsg* ZevLogMsg::CreateBeginOp(const char* text, const char* id, float, float)
{
    return CreateKind("ZevLogMsg:BeginOp", text, id);
}

ZevLogMsg* ZevLogMsg::CreateEndOp(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:EndOp", text, id);
}

ZevLogMsg* ZevLogMsg::CreateJournal(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:Journal", text, id);
}

ZevLogMsg* ZevLogMsg::CreateInvalidImages(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:InvalidImages", text, id);
}

ZevLogMsg* ZevLogMsg::CreateOOPRendererCrash(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:ZevOOPRendererCrash", text, id);
}

ZevLogMsg* ZevLogMsg::CreateInsufficientDisk(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:InsufficientDisk", text, id);
}

ZevLogMsg* ZevLogMsg::CreateInsufficientMemory(const char* text, const char* id)
{
    return CreateKind("ZevLogMsg:InsufficientMemory", text, id);
}

ZevLogMsg* ZevLogMsg::CreatePluginError(const char* text, uint32_t, const char* id)
{
    return CreateKind("ZevLogMsg:PluginError", text, id);
}

ZevString ZevLogMsg::GetTypeName() const { return ZevString("ZevLogMsg"); }

const char* ZevLogMsg::GetLabel() const { return ZevMessageLabels::GetLabel(*this); }

bool ZevLogMsg::Format(char* buffer, int size, const ZevTranslationTable* table) const
{
    if (!buffer || size <= 0)
        return false;
    ZevString raw;
    if (!GetValue(kRawMessageKey, raw) || raw.IsEmpty())
        return false;

    const char* pattern = raw.Buffer();
    if (table) {
        ZevString id;
        GetValue(kIdKey, id);
        // A translation under the id wins over one looked up by the raw text.
        pattern = table->Has(id) ? table->Translate(id, nullptr) : table->Translate(raw, raw);
    }

    BoundedWriter out(buffer, size);
    bool fits = true;
    for (const char* at = pattern; *at && fits;) {
        // The pattern "\{a}" comes out as "{a}": once the brace is written, the rest is copied as
        // plain text.
        if (at[0] == '\\' && at[1] == '{') {
            fits = out.Put('{');
            at += 2;
            continue;
        }
        const char* close = at[0] == '{' ? std::strchr(at + 1, '}') : nullptr;
        if (!close) {
            fits = out.Put(*at++);
            continue;
        }
        // In "{file}" the braces are 5 apart, so the key takes 5 - 1 = 4 characters.
        const ZevString key(at + 1, static_cast<size_t>(close - at - 1));
        ZevString value;
        if (GetValue(key.Buffer(), value)) {
            const char* text = table ? table->Translate(value, value) : value.Buffer();
            // The value is not searched for keys, so braces inside it lead to no further
            // replacements.
            fits = out.Put(text, std::strlen(text));
        } else {
            // An unknown key stays visible with its braces: 6 characters for "{file}".
            fits = out.Put(at, static_cast<size_t>(close - at + 1));
        }
        at = close + 1;
    }
    // Reached also when the text was cut, so the buffer ends in a terminator either way.
    out.Terminate();
    return fits;
}
