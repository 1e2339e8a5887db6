// The user notification: lines in its log file and at the manager's
// emitters, a log name that must stay one file name, a log that is never a
// link and only its user reads, the standard entries, occurrences and
// their details, labels and message classes, cursors, and its place in the
// manager.

#include "tests/scene/startup/manager_test_support.h"
#include "tests/support/scratch_folder.h"

#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_message_emitter.h"
#include "scene/core/zev_path.h"
#include "scene/processing/zev_user_notification.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What reaches the manager's emitters: class and raw text of each message.
struct HeardNotifications {
    // Record pushes to both vectors on every call, so index i in classes and index i in texts
    // belong to the same message.
    std::vector<std::string> classes;
    std::vector<std::string> texts;

    // The emitter takes a plain function and a user pointer, so this is static and gets its object
    // back by casting self.
    static void Record(ZevMessage* message, void* self)
    {
        ZevString text;
        ZevString type;
        message->GetValue(ZevLogMsg::kRawMessageKey, text);
        message->GetValue(ZevMessage::kClassKey, type);
        static_cast<HeardNotifications*>(self)->classes.push_back(type.Buffer());
        static_cast<HeardNotifications*>(self)->texts.push_back(text.Buffer());
    }
};

// Listens on the manager's emitter list for its lifetime.
class NotificationListener {
public:
    explicit NotificationListener(ZevManager* manager) : mManager(manager)
    {
        // The emitter keeps working with the address of heard, so a listener has to stay where it
        // was built while it is registered.
        mEmitter.SetCallback(&HeardNotifications::Record, &heard);
        mManager->GetMessageEmitter().Add(&mEmitter);
    }
    // Taken off the list here because mEmitter dies right after this body. Tests hold the listener
    // as a local, so it also goes before TearDown destroys the manager.
    ~NotificationListener() { mManager->GetMessageEmitter().Remove(&mEmitter); }

    HeardNotifications heard;

private:
    ZevManager* mManager;
    ZevCallbackMessageEmitter mEmitter;
};

class UserNotificationTest : public ManagerTest {
protected:
    // The logs folder is made first so that it exists when a test opens a log. The folder setting
    // is static, not part of the manager, and decides where a bare log name ends up.
    void SetUp() override
    {
        folder = scratch.Path();
        fs::create_directories(folder / "logs");
        ManagerTest::SetUp();
        ZevPathUtils::SetTemporaryFolder((folder / "logs").c_str());
    }
    // The static folder setting would outlast this test, so it is put back before the manager
    // goes. The scratch folder itself lives until the fixture is destroyed.
    void TearDown() override
    {
        ZevPathUtils::SetTemporaryFolder(nullptr);
        ManagerTest::TearDown();
    }

    // Binary mode keeps the \r\n line ends as written. A file that cannot be opened gives an empty
    // string, not an error, so a check for missing text would also pass on a missing file.
    static std::string FileText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test_support::ScratchFolder scratch;

    // Root of the scratch area. Logs go one level down, so a name such as ../escape.log that got
    // through would land here, where a test can look for it.
    fs::path folder;
};

// The line expected for one entry with two details: the label, the entry's own text, then the
// details in the order they were added, each after one space.
const char kMismatchLine[] =
    "[WARNING] BindPose - Mismatched Matrices - The relative matrix of the following link(s) do not match the one "
    "stored in the BindPose definition. LeftArm LeftForeArm";

} // namespace

TEST_F(UserNotificationTest, LinesGoToTheLogFileAndTheEmitters)
{
    const fs::path log = folder / "logs" / "import.log";
    // The file is there before Create, so that its first line shows whether the log was appended
    // to or truncated.
    std::ofstream(log) << "earlier line\r\n";
    ::chmod(log.c_str(), 0600);
    // Registered before Create so that it hears the opening line too. It is also the first of the
    // two emitters counted below.
    NotificationListener listener(manager);

    ZevUserNotification* notification = ZevUserNotification::Create(manager, "import.log", "Import started");
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(manager->GetUserNotification(), notification);
    EXPECT_EQ(manager->GetMessageEmitter().GetCount(), 2) << "the log file joins the emitters";
    // AddDetail returns the position of the new detail within its entry, here 0 and then 1.
    EXPECT_EQ(notification->AddDetail(ZevUserNotification::eBindPoseMatrixMismatch, "LeftArm"), 0);
    EXPECT_EQ(notification->AddDetail(ZevUserNotification::eBindPoseMatrixMismatch, "LeftForeArm"), 1);
    // Index -1 asks for all entries. Only the mismatch entry was raised, so a single line comes
    // out and carries both details.
    EXPECT_TRUE(notification->Output(ZevUserNotification::eEntries, -1));

    EXPECT_EQ(listener.heard.texts, (std::vector<std::string>{"Import started", kMismatchLine}));
    // Index 1, because index 0 is the opening line.
    EXPECT_EQ(listener.heard.classes[1], "ZevLogMsg:Warning");
    // The file is read while the notification is still alive, so the lines must have reached the
    // disk without waiting for Destroy.
    const std::string text = FileText(log);
    // rfind with position 0 can only match at the very start, which makes it a "starts with"
    // check.
    EXPECT_EQ(text.rfind("earlier line\r\n", 0), 0u) << "appended, not truncated";
    EXPECT_NE(text.find(std::string(kMismatchLine) + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("Import started"), std::string::npos);

    // A second Create gives the first and ignores the new name.
    EXPECT_EQ(ZevUserNotification::Create(manager, "other.log", ""), notification);
    EXPECT_FALSE(fs::exists(folder / "logs" / "other.log"));
    ZevUserNotification::Destroy(manager);
    EXPECT_EQ(manager->GetUserNotification(), nullptr);
    // Destroy has to take the log's emitter off the list as well; the one left is the listener.
    EXPECT_EQ(manager->GetMessageEmitter().GetCount(), 1);
}

TEST_F(UserNotificationTest, ANewLogIsPrivateAndALinkIsNeverFollowed)
{
    ZevUserNotification::Create(manager, "fresh.log", "opened");
    struct stat status = {};
    ASSERT_EQ(::stat((folder / "logs" / "fresh.log").c_str(), &status), 0);
    // The mask keeps just the permission bits: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ZevUserNotification::Destroy(manager);

    // The target lies outside the logs folder and holds known text. Had the link been followed,
    // the appended lines would show up after "keep".
    const fs::path target = folder / "target.txt";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, folder / "logs" / "linked.log");
    NotificationListener listener(manager);
    ZevUserNotification* notification = ZevUserNotification::Create(manager, "linked.log", "opened");
    // Without a log file the notification still works: this line goes to the manager's emitters.
    notification->OutputMessage("note", "text", ZevNotificationEntry::eInformation);
    EXPECT_EQ(FileText(target), "keep");
    // The refused log did not join the list, so only the listener is counted.
    EXPECT_EQ(manager->GetMessageEmitter().GetCount(), 1);
    // The opening text "opened" is not among the messages: when the log cannot be opened, the
    // error is heard in its place.
    ASSERT_EQ(listener.heard.classes.size(), 2u) << "an error, then the line";
    EXPECT_EQ(listener.heard.classes[0], "ZevLogMsg:Error");
    // The label is padded to the seven letters of WARNING, so the text after the bracket starts in
    // the same column for each type.
    EXPECT_EQ(listener.heard.texts[1], "[INFO   ] note - text");
    ZevUserNotification::Destroy(manager);
}

TEST_F(UserNotificationTest, ALogNameThatIsNotOneFileNameOpensNothing)
{
    // The names cover a step to the parent, a subfolder, the two dot names, a drive prefix, a
    // backslash and an absolute path. Those special to Windows are refused on this platform too.
    for (const char* name : {"../escape.log", "sub/inner.log", "..", ".", "C:drive.log", "back\\slash.log",
                             "/tmp/absolute.log"}) {
        // A fresh listener each time round, so the counts below start from zero for every name. It
        // leaves the list at the end of the pass, after Destroy.
        NotificationListener listener(manager);
        ZevUserNotification* notification = ZevUserNotification::Create(manager, name, "opened");
        ASSERT_NE(notification, nullptr) << name;
        EXPECT_EQ(manager->GetMessageEmitter().GetCount(), 1) << name;
        notification->AddDetail(ZevUserNotification::eEmbedMediaNotFound, "wood.png");
        notification->WriteToLog(ZevUserNotification::eEntries, -1);
        // One message is the error about the name, the other the line from WriteToLog, which
        // reaches the emitters although no log is open.
        ASSERT_EQ(listener.heard.texts.size(), 2u) << name;
        EXPECT_EQ(listener.heard.classes[0], "ZevLogMsg:Error") << name;
        EXPECT_EQ(listener.heard.texts[1].rfind("[WARNING] Embed Media: - ", 0), 0u) << name;
        ZevUserNotification::Destroy(manager);
    }
    EXPECT_FALSE(fs::exists(folder / "escape.log"));
    // Covers the names that would have stayed inside the logs folder, such as back\slash.log,
    // which is a legal single file name on POSIX systems.
    EXPECT_TRUE(fs::is_empty(folder / "logs"));
}

TEST_F(UserNotificationTest, StandardEntriesOccurrencesAndDetails)
{
    NotificationListener listener(manager);
    ZevUserNotification* notification = ZevUserNotification::Create(manager, "", "");
    EXPECT_EQ(manager->GetMessageEmitter().GetCount(), 1) << "no file without a name";
    ASSERT_EQ(notification->GetEntryCount(), 8);
    // Position and id are not the same thing: entry 7 stands at position 6 and entry 6 at position
    // 7. GetEntryAt takes a position, GetEntry an id.
    const int order[] = {0, 1, 2, 3, 4, 5, 7, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(notification->GetEntryAt(i), notification->GetEntry(order[i])) << i;
    EXPECT_STREQ(notification->GetEntry(7)->GetDescription().Buffer(), "Reading or writing file.");

    // Adding under an id already in use returns that id, as a success would, but keeps the first
    // entry. The return value alone does not tell the two apart.
    EXPECT_EQ(notification->AddEntry(7, "Other text", "Other header", 1), 7);
    EXPECT_STREQ(notification->GetEntry(7)->GetDescription().Buffer(), "Reading or writing file.");
    EXPECT_EQ(notification->AddDetail(9, "nothing"), -1);
    EXPECT_EQ(notification->AddDetail(-1), -1);

    // An equal detail is not merged when it is added: the second a.png gets index 1 and counts as
    // an occurrence of its own.
    EXPECT_EQ(notification->AddDetail(ZevUserNotification::eEmbedMediaNotFound, "a.png"), 0);
    EXPECT_EQ(notification->AddDetail(ZevUserNotification::eEmbedMediaNotFound, "a.png"), 1);
    ZevNotificationEntry* entry = nullptr;
    // Two details make occurrences 0 and 1. Index 1 returns -1 yet sets the entry, while index 2
    // is past the end, returns -2 and sets the entry to null. Check the entry pointer, not just
    // the sign.
    EXPECT_EQ(notification->GetOccurrence(1, entry), -1);
    EXPECT_EQ(entry, notification->GetEntry(6));
    EXPECT_EQ(notification->GetOccurrence(2, entry), -2);
    EXPECT_EQ(entry, nullptr);
    notification->AddDetail(ZevUserNotification::eEmbedMediaNotFound, "b.png");

    // The second occurrence's line lists every detail; entries never raised
    // write nothing.
    EXPECT_TRUE(notification->Output(ZevUserNotification::eOccurrences, 1));
    // Three occurrences exist by now, numbered 0 to 2, so 5 is out of range and must add no line.
    EXPECT_FALSE(notification->Output(ZevUserNotification::eOccurrences, 5));
    notification->WriteToLog(ZevUserNotification::eEntries, -1);
    const std::string header =
        "[WARNING] Embed Media: - The following texture(s) will not be embedded in your scene, as the plug-in "
        "cannot locate them:";
    // Two lines, one from Output and one from WriteToLog. The details added were a.png, a.png and
    // b.png, but the repeated one is written once.
    EXPECT_EQ(listener.heard.texts,
              (std::vector<std::string>{header + " a.png b.png", header + " a.png b.png"}));
    // 2 is neither of the two sources, and -2 is no index; only -1 stands for everything.
    EXPECT_FALSE(notification->Output(2, -1));
    EXPECT_FALSE(notification->Output(ZevUserNotification::eEntries, -2));

    // After Shutdown the two counts are -1, not 0. GetOccurrence then returns 0, so that value is
    // no proof that an occurrence exists.
    notification->Shutdown();
    EXPECT_EQ(notification->GetEntryCount(), -1);
    EXPECT_EQ(notification->GetOccurrenceCount(), -1);
    EXPECT_EQ(notification->GetOccurrence(0, entry), 0);
    EXPECT_FALSE(notification->Output());
    notification->Initialize();
    EXPECT_EQ(notification->GetOccurrenceCount(), 0) << "rebuilt from scratch";
    // The details raised before Shutdown are gone, so the same entry counts as never raised again.
    EXPECT_TRUE(notification->GetEntry(6)->IsSilent());
}

TEST_F(UserNotificationTest, TypesAreLabelledAndEmittedByTheirBits)
{
    NotificationListener listener(manager);
    ZevUserNotification* notification = ZevUserNotification::Create(manager, "", "");
    // Label and message class are chosen separately. Type 6, bits 2 and 4 together, is labelled
    // WARNING but goes out as an error message; 2 and 4 alone give matching pairs. Type 0 counts
    // as an error in both.
    struct Case {
        int type;
        const char* line;
        const char* messageClass;
    } cases[] = {
        {6, "[WARNING] d - h", "ZevLogMsg:Error"}, {0, "[ERROR  ] d - h", "ZevLogMsg:Error"},
        {2, "[WARNING] d - h", "ZevLogMsg:Warning"}, {4, "[INFO   ] d - h", "ZevLogMsg:Info"},
        {5, "[ERROR  ] d - h", "ZevLogMsg:Error"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison also fails if a type sends more than one
        // message.
        listener.heard = {};
        EXPECT_TRUE(notification->OutputMessage("d", "h", c.type));
        EXPECT_EQ(listener.heard.texts, std::vector<std::string>{c.line}) << c.type;
        EXPECT_EQ(listener.heard.classes, std::vector<std::string>{c.messageClass}) << c.type;
    }
    listener.heard = {};
    // With the last argument true the line is kept from the manager's emitters.
    notification->OutputMessage("d", "h", 2, true);
    EXPECT_TRUE(listener.heard.texts.empty()) << "deliver only";
}

TEST_F(UserNotificationTest, CursorsWalkRaisedEntriesOfTheirTypes)
{
    ZevUserNotification* notification = ZevUserNotification::Create(manager, "", "");
    // Raised without a detail. It still counts as an occurrence and is the first one the
    // occurrence cursor returns below.
    notification->AddDetail(ZevUserNotification::eBindPoseInvalidRoot);
    notification->AddDetail(ZevUserNotification::eFileReadOrWrite, "first");
    notification->AddDetail(ZevUserNotification::eFileReadOrWrite, "second");

    ZevNotificationCursor warnings(notification, ZevNotificationEntry::eWarning, ZevUserNotification::eEntries, false);
    // Both details belong to one entry, so a cursor over entries counts it once.
    ASSERT_EQ(warnings.GetCount(), 1);
    EXPECT_EQ(warnings.Next(), nullptr) << "not positioned";
    ZevNotificationEntry* copy = warnings.First();
    ASSERT_NE(copy, nullptr);
    // The cursor hands out its own copy, so the pointer differs from the notification's entry
    // while the details match.
    EXPECT_NE(copy, notification->GetEntry(7));
    EXPECT_EQ(copy->GetDetailCount(), 2);
    EXPECT_EQ(warnings.Next(), nullptr);
    // Running off the end stops one place past the last item. However often Next is called there,
    // a single Previous comes back to the last item; the front behaves the same way.
    EXPECT_EQ(warnings.Next(), nullptr);
    EXPECT_EQ(warnings.Previous(), copy) << "back from the end";
    EXPECT_EQ(warnings.Previous(), nullptr);
    EXPECT_EQ(warnings.Previous(), nullptr);

    ZevNotificationCursor occurrences(notification, ZevNotificationEntry::eError | ZevNotificationEntry::eWarning,
                                      ZevUserNotification::eOccurrences, false);
    // One occurrence from the entry without a detail and two from the file entry, in the order
    // they were raised.
    ASSERT_EQ(occurrences.GetCount(), 3);
    EXPECT_EQ(occurrences.First()->GetDetailCount(), 0);
    // An occurrence copy holds only its own detail, so "second" is found at index 0 and not at 1.
    EXPECT_STREQ(occurrences.Next()->GetDetail(0)->Buffer(), "first");
    EXPECT_STREQ(occurrences.Next()->GetDetail(0)->Buffer(), "second");

    // The last argument true leaves the details out of the copies.
    ZevNotificationCursor bare(notification, ZevNotificationEntry::eWarning, ZevUserNotification::eEntries, true);
    EXPECT_EQ(bare.First()->GetDetailCount(), 0);
    ZevNotificationCursor none(notification, ZevNotificationEntry::eInformation, ZevUserNotification::eEntries, false);
    EXPECT_EQ(none.First(), nullptr);
    EXPECT_FALSE(notification->OutputCursor(none));
    // Output walks the cursor itself and leaves it without a position, so a caller has to start
    // again with First.
    EXPECT_TRUE(notification->OutputCursor(occurrences, true));
    EXPECT_EQ(occurrences.Next(), nullptr) << "left unpositioned";
}

TEST_F(UserNotificationTest, FollowsTheManagersEmitterListAndGoesWithTheManager)
{
    ZevUserNotification* notification = ZevUserNotification::Create(manager, "session.log", "");
    // Built in toolkit memory because the manager takes it over and destroys it. A block from
    // plain new would be counted as a foreign free by the fixture's hooks.
    auto* replacement = new (ZevMalloc(sizeof(ZevMessageEmitterList))) ZevMessageEmitterList();
    manager->SetMessageEmitter(replacement);
    notification->AddDetail(ZevUserNotification::eBindPoseInvalidObject, "pose");
    notification->Output(ZevUserNotification::eOccurrences, 0);
    // The new list was empty when it was set, so the line can only be in the file if the log's
    // emitter moved over to it.
    EXPECT_NE(FileText(folder / "logs" / "session.log").find("[ERROR  ] BindPose - Invalid BindPose - "
                                                             "This object is not a BindPose. pose"),
              std::string::npos);
    // TearDown destroys the manager, which destroys the notification.
}
