/*
 * Turns log messages into dated text lines and delivers them to standard error, a file or a
 * callback. The console and file emitters share one path: the message is checked to be a log
 * message, formatted into a fixed buffer, and joined with time and label by BuildLine. The
 * callback emitter skips all that and passes on whatever message it gets. The list drives the
 * emitters and destroys the message after the round, so a receiver must not keep the pointer.
 */
#include "scene/core/zev_message_emitter.h"

#include "scene/core/zev_localization.h"
#include "scene/core/zev_log_msg.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for one formatted message text, terminator included.
constexpr int kTextBufferSize = 1024;

// Tests the class by name before the cast; null and other kinds of message both come back as null,
// which callers use as their filter.
ZevLogMsg* AsLogMessage(ZevMessage* message)
{
    if (!message || !message->IsA("ZevLogMsg"))
        return nullptr;
    return static_cast<ZevLogMsg*>(message);
}

}  // namespace

void ZevGetLogTimeText(char (&buffer)[kZevLogTimeTextSize])
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The format gives 19 characters plus the terminator, which fills the buffer exactly. A longer
    // result makes strftime return 0 with the buffer's content unspecified, hence the explicit
    // empty text.
    if (!localtime_r(&now, &local) || std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local) == 0)
        buffer[0] = '\0';
}

ZevString ZevToCrLf(const char* text)
{
    ZevString out;
    if (!text)
        return out;
    for (const char* at = text; *at; ++at) {
        // Looking at at[1] stays within the text, since at[0] is not the terminator. The extra
        // ++at consumes the second character of a pair: 'a', '\', 'n', 'b', LF becomes a, CR LF,
        // b, CR LF.
        if (at[0] == '\\' && at[1] == 'n') {
            out += "\r\n";
            ++at;
        } else if (at[0] == '\r' && at[1] == '\n') {
            // Matched as a pair before the lone LF case; otherwise the CR would be copied and the
            // LF expanded, giving CR CR LF.
            out += "\r\n";
            ++at;
        } else if (at[0] == '\n') {
            out += "\r\n";
        } else {
            out += at[0];
        }
    }
    return out;
}

ZevMessageEmitter::ZevMessageEmitter() : mLocalization(ZevLocalization::Create())
{
    mLocalization->SetName("ZEVLOG");
}

ZevMessageEmitter::~ZevMessageEmitter() { mLocalization->Destroy(); }

bool ZevMessageEmitter::BuildLine(ZevMessage* message, const char* text, ZevString& line)
{
    ZevLogMsg* logMessage = AsLogMessage(message);
    if (!logMessage)
        return false;
    char time[kZevLogTimeTextSize];
    ZevGetLogTimeText(time);
    line = time;
    line += ": ";
    line += logMessage->GetLabel();
    line += ": ";
    line += text;
    // A plain LF, which the console prints as it is and the file emitter widens to CR LF.
    line += "\n";
    return true;
}

void ZevConsoleMessageEmitter::Emit(ZevMessage* message)
{
    ZevLogMsg* logMessage = AsLogMessage(message);
    if (!logMessage)
        return;
    char text[kTextBufferSize] = {0};
    logMessage->Format(text, kTextBufferSize, GetLocalization()->GetCurrentTable());
    if (!text[0])
        return;
    ZevString line;
    // The result needs no check, because the same class test already passed above.
    BuildLine(message, text, line);
    // The line goes in as an argument, not as the format, so a '%' in a message is printed
    // literally.
    std::fprintf(stderr, "%s", line.Buffer());
    std::fflush(stderr);
}

void ZevCallbackMessageEmitter::SetCallback(Callback callback, void* userData)
{
    mCallback = callback;
    mUserData = userData;
}

void ZevCallbackMessageEmitter::Emit(ZevMessage* message)
{
    if (mCallback)
        mCallback(message, mUserData);
}

ZevFileMessageEmitter::~ZevFileMessageEmitter() { Close(); }

void ZevFileMessageEmitter::Open(const char* path, bool overwrite)
{
    // Closing first means that a failed open or a null path still ends output to the previous
    // file.
    Close();
    mPath = path;
    if (path)
        mFile = std::fopen(path, overwrite ? "we" : "a+e");
}

bool ZevFileMessageEmitter::OpenPrivateAppend(const char* path)
{
    Close();
    mPath = path;
    if (!path)
        return false;
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // waiting for a reader when the path is a FIFO.
    const int descriptor = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return false;
    struct stat status;
    // Asks the descriptor rather than the path, so the file examined is the very one that will be
    // written, even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return false;
    }
    mFile = ::fdopen(descriptor, "a");
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    if (!mFile)
        ::close(descriptor);
    return mFile != nullptr;
}

void ZevFileMessageEmitter::Close()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
}

void ZevFileMessageEmitter::Emit(ZevMessage* message)
{
    ZevLogMsg* logMessage = AsLogMessage(message);
    if (!mFile || !logMessage)
        return;
    char text[kTextBufferSize] = {0};
    // A cut or failed format leaves what fitted, possibly nothing; the line is written anyway.
    logMessage->Format(text, kTextBufferSize, nullptr);
    ZevString line;
    BuildLine(message, text, line);
    const ZevString bytes = ZevToCrLf(line);
    std::fwrite(bytes.Buffer(), 1, bytes.GetLength(), mFile);
    // Flushed per message, so lines already emitted are not left in the stream buffer if the
    // process ends abruptly.
    std::fflush(mFile);
}

void ZevMessageEmitterList::Add(ZevMessageEmitter* emitter) { mEmitters.Add(emitter); }

void ZevMessageEmitterList::Remove(ZevMessageEmitter* emitter) { mEmitters.RemoveAt(mEmitters.Find(emitter)); }

int ZevMessageEmitterList::GetCount() const { return mEmitters.GetCount(); }

ZevMessageEmitter* ZevMessageEmitterList::GetAt(int index) const { return mEmitters[index]; }

void ZevMessageEmitterList::Emit(ZevMessage* message)
{
    EmitToAll(message);
    if (message)
        message->Destroy();
}

void ZevMessageEmitterList::EmitToAll(ZevMessage* message)
{
    // By index against the live count: an emitter may add or remove emitters,
    // which can move the storage.
    for (int i = 0; i < mEmitters.GetCount(); ++i)
        mEmitters[i]->Emit(message);
}
