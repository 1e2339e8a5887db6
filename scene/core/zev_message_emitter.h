#pragma once

// Outputs of log messages: standard error, a log file, or a user callback,
// and the list that hands each message to every emitter it holds. Lines
// read: local time, ": ", the kind's label, ": ", the text.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <cstdio>

class ZevLocalization;
class ZevMessage;

// "%Y-%m-%d %H:%M:%S" of the current local time: 19 characters and a terminator.
constexpr int kZevLogTimeTextSize = 20;
void ZevGetLogTimeText(char (&buffer)[kZevLogTimeTextSize]);

// A line break written as the two characters '\' 'n', a lone LF, or CR LF
// each become one CR LF; every other byte is kept.
ZevString ZevToCrLf(const char* text);

class ZevMessageEmitter {
public:
    // Owns a localization named "ZEVLOG" over the current folder.
    ZevMessageEmitter();
    virtual ~ZevMessageEmitter();
    ZevMessageEmitter(const ZevMessageEmitter&) = delete;
    ZevMessageEmitter& operator=(const ZevMessageEmitter&) = delete;

    // The emitter does not take the message.
    virtual void Emit(ZevMessage* message) = 0;

    ZevLocalization* GetLocalization() const { return mLocalization; }

protected:
    // Time, label and text of a log message; false when the message is not
    // a log message.
    static bool BuildLine(ZevMessage* message, const char* text, ZevString& line);

private:
    ZevLocalization* mLocalization;
};

// Translated lines on standard error; a message whose text is empty prints nothing.
class ZevConsoleMessageEmitter : public ZevMessageEmitter {
public:
    void Emit(ZevMessage* message) override;
};

class ZevCallbackMessageEmitter : public ZevMessageEmitter {
public:
    using Callback = void (*)(ZevMessage* message, void* userData);

    void SetCallback(Callback callback, void* userData);
    void Emit(ZevMessage* message) override;

private:
    Callback mCallback = nullptr;
    void* mUserData = nullptr;
};

// Untranslated lines with CR LF line ends in one log file.
class ZevFileMessageEmitter : public ZevMessageEmitter {
public:
    ~ZevFileMessageEmitter() override;

    // Truncates the file when overwrite is true, appends otherwise. A file
    // that cannot be opened leaves the emitter silent.
    void Open(const char* path, bool overwrite);
    // Appends to a log only this user may read: a new file gets mode 0600;
    // a link, anything but a regular file, or a file of another user is
    // refused. False, the emitter silent, when refused or not opened.
    bool OpenPrivateAppend(const char* path);
    void Close();
    bool IsOpen() const { return mFile != nullptr; }
    const ZevString& GetPath() const { return mPath; }
    void Emit(ZevMessage* message) override;

private:
    ZevString mPath;
    FILE* mFile = nullptr;
};

// Hands messages to emitters it does not own, in the order they were added.
class ZevMessageEmitterList {
public:
    ZevMessageEmitterList() = default;
    virtual ~ZevMessageEmitterList() = default;
    ZevMessageEmitterList(const ZevMessageEmitterList&) = delete;
    ZevMessageEmitterList& operator=(const ZevMessageEmitterList&) = delete;

    virtual void Add(ZevMessageEmitter* emitter);
    // Removes the first entry equal to the pointer.
    virtual void Remove(ZevMessageEmitter* emitter);
    virtual int GetCount() const;
    // The caller keeps the index within 0 .. count - 1.
    virtual ZevMessageEmitter* GetAt(int index) const;
    // Emits to all, then destroys the message: the list takes every message
    // passed here.
    virtual void Emit(ZevMessage* message);
    // Emitters added while a message goes round hear it too.
    virtual void EmitToAll(ZevMessage* message);

private:
    ZevArray<ZevMessageEmitter*> mEmitters;
};
