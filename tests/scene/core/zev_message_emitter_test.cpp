/*
 * Sends log messages through the file, console, callback and list emitters and compares the exact
 * output. Time stamps change from run to run, so they are checked by pattern and replaced before
 * comparing. Ownership is the main rule: the file, console and callback emitters leave a message
 * to the caller, while the list destroys it. The label table is shared by the whole process, so
 * the fixture fills it before each test and clears it afterwards.
 */
#include "scene/core/zev_message_emitter.h"

#include "scene/core/zev_localization.h"
#include "scene/core/zev_log_msg.h"

#include "counting_hooks.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The labels are registered by the manager; these tests stand in for it.
class LogEmitterTest : public ::testing::Test {
protected:
    // Without the registered labels, the lines would fall back to the label LOG.
    void SetUp() override { ZevMessageLabels::AddLogLabels(); }
    void TearDown() override { ZevMessageLabels::RemoveLogLabels(); }

    // Checks that every line starts with a local time stamp and puts "T" in its place.
    static std::string WithoutTimes(const std::string& bytes)
    {
        // A stamp matches only at the start of the text or after a line feed, and $1 puts that
        // line feed back. A line without a stamp stays as it is, so the expected text also shows
        // where stamps must not appear.
        static const std::regex stamp("(^|\n)\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: ");
        const std::string replaced = std::regex_replace(bytes, stamp, "$1T: ");
        return replaced;
    }

    // GoogleTest builds a new fixture for each test, so files from one test are not seen by the
    // next.
    ScratchDir mDir;
};

void EmitAndDestroy(ZevMessageEmitter& emitter, ZevMessage* message)
{
    emitter.Emit(message);
    // Emit does not take the message over, so it is released here.
    message->Destroy();
}

TEST_F(LogEmitterTest, FileGetsOneCrLfLineForEachOfTheFifteenKinds)
{
    ZevStatus status;
    // No text is given with the code, so the expected line shows the standard text for it.
    status.SetCode(ZevStatus::kInvalidParameter);
    ZevFileMessageEmitter emitter;
    emitter.Open(mDir.File("run.log").c_str(), true);
    ASSERT_TRUE(emitter.IsOpen());
    // The braced list creates all the messages before the first one is emitted; each is then
    // written and destroyed in turn.
    for (ZevLogMsg* message : {
             ZevLogMsg::CreateDebug("debug", ""),
             ZevLogMsg::CreateInfo("info", ""),
             ZevLogMsg::CreateWarning("warning", ""),
             ZevLogMsg::CreateFatal("fatal", ""),
             ZevLogMsg::CreateError("error", ""),
             ZevLogMsg::CreateErrorFromStatus(status, ""),
             ZevLogMsg::CreateProgress("progress", 0.5f, ""),
             ZevLogMsg::CreateBeginOp("begin", "", 0.1f, 0.0f),
             ZevLogMsg::CreateEndOp("end", ""),
             ZevLogMsg::CreateJournal("journal", ""),
             ZevLogMsg::CreateInvalidImages("images", ""),
             ZevLogMsg::CreateOOPRendererCrash("renderer", ""),
             ZevLogMsg::CreateInsufficientDisk("disk", ""),
             ZevLogMsg::CreateInsufficientMemory("memory", ""),
             ZevLogMsg::CreatePluginError("plugin", 7u, ""),
         })
        EmitAndDestroy(emitter, message);
    emitter.Close();

    const std::string bytes = mDir.Read("run.log");
    // The last five kinds have no label of their own and get LOG.
    EXPECT_EQ(WithoutTimes(bytes),
              "T: DEBUG: debug\r\n"
              "T: INFO: info\r\n"
              "T: WARNING: warning\r\n"
              "T: FATAL: fatal\r\n"
              "T: ERROR: error\r\n"
              "T: ERROR: Invalid parameter\r\n"
              "T: PROGRESS: progress\r\n"
              "T: BEGIN-OP: begin\r\n"
              "T: END-OP: end\r\n"
              "T: JOURNAL: journal\r\n"
              "T: LOG: images\r\n"
              "T: LOG: renderer\r\n"
              "T: LOG: disk\r\n"
              "T: LOG: memory\r\n"
              "T: LOG: plugin\r\n");
}

TEST_F(LogEmitterTest, FileLinesHaveOneBreakPerNewline)
{
    ZevFileMessageEmitter emitter;
    emitter.Open(mDir.File("breaks.log").c_str(), true);
    // The first text holds a backslash and an n, which become a line break. The third already has
    // its carriage return, which must not be doubled. In the fourth, two backslashes come before
    // the n: the first stays and the second forms the break.
    const char* texts[] = {"escaped\\nbreak", "real\nbreak", "already\r\nbreak", "two\\\\n", "{count} items"};
    for (const char* text : texts) {
        ZevLogMsg* message = ZevLogMsg::CreateInfo(text, "");
        message->SetValue("count", "3");
        EmitAndDestroy(emitter, message);
    }
    emitter.Close();
    EXPECT_EQ(WithoutTimes(mDir.Read("breaks.log")),
              "T: INFO: escaped\r\nbreak\r\n"
              "T: INFO: real\r\nbreak\r\n"
              "T: INFO: already\r\nbreak\r\n"
              "T: INFO: two\\\r\n\r\n"
              "T: INFO: 3 items\r\n");
}

TEST_F(LogEmitterTest, FileWritesEmptyTextsAndSkipsOtherMessages)
{
    ZevFileMessageEmitter emitter;
    emitter.Open(mDir.File("empty.log").c_str(), true);
    // An empty text still gives a line in the file, whereas the console emitter skips it.
    EmitAndDestroy(emitter, ZevLogMsg::CreateWarning("", ""));
    // This class is not a ZevLogMsg, so nothing is written for it; the null message below is
    // ignored too.
    EmitAndDestroy(emitter, ZevMessage::Create("Other:Kind"));
    emitter.Emit(nullptr);
    emitter.Close();
    EXPECT_EQ(WithoutTimes(mDir.Read("empty.log")), "T: WARNING: \r\n");
}

TEST_F(LogEmitterTest, FileAppendsOrOverwrites)
{
    mDir.Write("append.log", "old\r\n");
    ZevFileMessageEmitter emitter;
    emitter.Open(mDir.File("append.log").c_str(), false);
    EmitAndDestroy(emitter, ZevLogMsg::CreateInfo("added", ""));
    emitter.Open(mDir.File("append.log").c_str(), false);  // reopening closes first
    EmitAndDestroy(emitter, ZevLogMsg::CreateInfo("again", ""));
    emitter.Close();
    EXPECT_EQ(WithoutTimes(mDir.Read("append.log")), "old\r\nT: INFO: added\r\nT: INFO: again\r\n");

    // The flag is now true, so the three earlier lines are dropped.
    emitter.Open(mDir.File("append.log").c_str(), true);
    EmitAndDestroy(emitter, ZevLogMsg::CreateInfo("fresh", ""));
    emitter.Close();
    EXPECT_EQ(WithoutTimes(mDir.Read("append.log")), "T: INFO: fresh\r\n");
}

TEST_F(LogEmitterTest, FileThatCannotOpenLeavesTheEmitterSilent)
{
    ZevFileMessageEmitter emitter;
    // The folder does not exist and must not be created, as the entry count shows. The path is
    // kept even though opening failed.
    emitter.Open(mDir.File("missing/folder.log").c_str(), true);
    EXPECT_FALSE(emitter.IsOpen());
    EXPECT_EQ(emitter.GetPath(), mDir.File("missing/folder.log").c_str());
    EmitAndDestroy(emitter, ZevLogMsg::CreateInfo("lost", ""));
    EXPECT_EQ(mDir.EntryCount(), 0);
}

TEST_F(LogEmitterTest, PlaceholderTextIsNeverAFormatString)
{
    ZevFileMessageEmitter emitter;
    emitter.Open(mDir.File("format.log").c_str(), true);
    // Passed to printf as a format, %n would write to memory and %s would read a missing argument.
    // Both the text and the inserted value must come out unchanged.
    ZevLogMsg* message = ZevLogMsg::CreateError("%s%n%x {what}", "");
    message->SetValue("what", "%d");
    EmitAndDestroy(emitter, message);
    emitter.Close();
    EXPECT_EQ(WithoutTimes(mDir.Read("format.log")), "T: ERROR: %s%n%x %d\r\n");
}

// Sends standard error to a file for the lifetime of the object.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::string& path)
    {
        // Flushes first, so text already buffered goes to the old target and not into the file.
        std::fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        std::FILE* file = std::fopen(path.c_str(), "w");
        // Descriptor 2 now refers to the file, so closing the FILE below gives up only the extra
        // descriptor.
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~CapturedStderr()
    {
        // Pending text has to reach the file before descriptor 2 is pointed back at the saved
        // target.
        std::fflush(stderr);
        dup2(mSaved, STDERR_FILENO);
        // dup made a second descriptor, which would leak if it were not closed.
        close(mSaved);
    }

private:
    // Duplicate of the original standard error, kept so the destructor can restore it.
    int mSaved;
};

TEST_F(LogEmitterTest, ConsoleTranslatesAndSkipsEmptyTexts)
{
    mDir.Write("ZEVLOG-en.xlf",
               "<xliff version=\"1.2\"><file source-language=\"en\"><body>"
               "<trans-unit id=\"greet\"><target>Hello {who}</target></trans-unit>"
               "</body></file></xliff>");
    ZevConsoleMessageEmitter emitter;
    emitter.GetLocalization()->SetFolder(mDir.Path().c_str());
    {
        // The inner scope ends the capture before the file is read.
        CapturedStderr capture(mDir.File("stderr.txt"));
        // The id "greet" selects the catalogue text, so "Hello" replaces "Hi", and {who} is filled
        // in afterwards.
        ZevLogMsg* greeting = ZevLogMsg::CreateInfo("Hi {who}", "greet");
        greeting->SetValue("who", "you");
        EmitAndDestroy(emitter, greeting);
        EmitAndDestroy(emitter, ZevLogMsg::CreateError("", ""));
        EmitAndDestroy(emitter, ZevLogMsg::CreateError("line\nbreak", ""));
        EmitAndDestroy(emitter, ZevMessage::Create("NotALog"));
    }
    // Unlike the file, the console keeps a bare line feed.
    EXPECT_EQ(WithoutTimes(mDir.Read("stderr.txt")), "T: INFO: Hello you\nT: ERROR: line\nbreak\n");
}

struct Seen {
    std::vector<std::string> events;
};

// data is the pointer given to SetCallback, here the Seen object. The raw text is recorded,
// without a label or filled-in placeholders.
void RecordEmit(ZevMessage* message, void* data)
{
    ZevString text;
    message->GetValue(ZevLogMsg::kRawMessageKey, text);
    static_cast<Seen*>(data)->events.push_back(text.Buffer());
}

TEST(ZevCallbackMessageEmitter, HandsEveryMessageToTheCallback)
{
    Seen seen;
    ZevCallbackMessageEmitter emitter;
    ZevLogMsg* message = ZevLogMsg::CreateInfo("first", "");
    emitter.Emit(message);
    // Without a callback Emit does nothing, and the message stays usable for the second call.
    EXPECT_TRUE(seen.events.empty());
    emitter.SetCallback(RecordEmit, &seen);
    emitter.Emit(message);
    message->Destroy();
    EXPECT_EQ(seen.events, std::vector<std::string>{"first"});
}

// Records which emitter saw a message, and in which order.
class TaggingEmitter : public ZevMessageEmitter {
public:
    TaggingEmitter(std::vector<std::string>& log, const char* tag) : mLog(log), mTag(tag) {}
    void Emit(ZevMessage* message) override { mLog.push_back(message ? mTag : mTag + "(null)"); }

private:
    // A reference to one log shared by the emitters, so their order relative to each other can be
    // checked.
    std::vector<std::string>& mLog;
    std::string mTag;
};

TEST(ZevMessageEmitterList, EmitsInOrderAndDestroysTheMessage)
{
    std::vector<std::string> log;
    TaggingEmitter a(log, "a"), b(log, "b"), c(log, "c");
    ZevMessageEmitterList list;
    // The additions give a, b, c, a. Removing a takes only its first entry, leaving b, c, a;
    // removing b leaves c, a, and removing b again changes nothing.
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Add(&a);
    list.Remove(&a);
    list.Remove(&b);
    list.Remove(&b);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0), &c);
    EXPECT_EQ(list.GetAt(1), &a);

    // Created after the list has been filled, so the counts cover the messages and not the list's
    // own storage.
    CountingHooks hooks;
    list.Emit(ZevLogMsg::CreateInfo("x", ""));
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(hooks.LiveBlocks(), 0u) << "the list destroys every message it is given";

    ZevMessageEmitterList empty;
    // The message must be destroyed even when there is no emitter to show it to.
    empty.Emit(ZevLogMsg::CreateInfo("y", ""));
    empty.Emit(nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

}  // namespace
