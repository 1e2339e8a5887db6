/*
 * Checks messages as stores of keys and values, and log messages as texts built from them.
 * SetValue keeps a value as the base64 of its bytes, the getters decode and convert it, and Format
 * translates the raw text and fills its {key} placeholders from the stored values. Class names
 * decide what IsA accepts and which label is used. Messages made by a Create function must be
 * released with Destroy, while those built as locals clean up after themselves.
 */
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_translation_table.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ZevMessage, FirstValueStoredUnderAKeyStays)
{
    ZevMessage message("Test");
    EXPECT_TRUE(message.SetValue("key", "first"));
    // A stored value cannot be replaced: the second call reports false and "first" stays.
    EXPECT_FALSE(message.SetValue("key", "second"));
    ZevString text;
    ASSERT_TRUE(message.GetValue("key", text));
    EXPECT_EQ(text, "first");
    // A failed lookup leaves the output variable as it was.
    EXPECT_FALSE(message.GetValue("absent", text));
    EXPECT_EQ(text, "first");
}

TEST(ZevMessage, ValuesAreKeptAsBase64OfTheirLittleEndianBytes)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each case can pick its
        // own EncodeValue overload by argument type.
        bool (*encode)(ZevString&);
        const char* stored;
    };
    // A text is encoded with its terminating zero, so "ab" is the three bytes 61 62 00 and needs
    // no padding. The int 0x01020304 is laid out as 04 03 02 01. Raw bytes need an explicit length
    // because they may contain zeros.
    const Case cases[] = {
        {"text with its zero", [](ZevString& s) { return ZevMessage::EncodeValue("ab", s); }, "YWIA"},
        {"int", [](ZevString& s) { return ZevMessage::EncodeValue(0x01020304, s); }, "BAMCAQ=="},
        {"double", [](ZevString& s) { return ZevMessage::EncodeValue(1.0, s); }, "AAAAAAAA8D8="},
        {"char", [](ZevString& s) { return ZevMessage::EncodeValue('A', s); }, "QQ=="},
        {"bytes", [](ZevString& s) { return ZevMessage::EncodeValue("\x00\xff", 2, s); }, "AP8="},
    };
    for (const Case& c : cases) {
        ZevString stored;
        ASSERT_TRUE(c.encode(stored)) << c.name;
        EXPECT_EQ(stored, c.stored) << c.name;
    }
}

TEST(ZevMessage, DecodingReadsLeadingBytesAndRefusesShortBlocks)
{
    int number = 0;
    EXPECT_TRUE(ZevMessage::DecodeValue(ZevString("BAMCAQ=="), number));
    EXPECT_EQ(number, 0x01020304);
    double real = 0;
    EXPECT_TRUE(ZevMessage::DecodeValue(ZevString("AAAAAAAA8D8="), real));
    EXPECT_EQ(real, 1.0);
    char c = 0;
    // This block holds more bytes than a char needs, and only the first is used.
    EXPECT_TRUE(ZevMessage::DecodeValue(ZevString("QUJD"), c));
    EXPECT_EQ(c, 'A');

    // 77 is a marker showing that a refused block leaves the output untouched.
    number = 77;
    EXPECT_FALSE(ZevMessage::DecodeValue(ZevString("QQ=="), number)) << "one byte is not an int";
    EXPECT_EQ(number, 77);
    EXPECT_FALSE(ZevMessage::DecodeValue(ZevString("QQ=="), real));
    EXPECT_FALSE(ZevMessage::DecodeValue(ZevString(""), c));
    EXPECT_FALSE(ZevMessage::DecodeValue(ZevString("not base64"), number));
}

TEST(ZevMessage, BytesComeBackInANewBlock)
{
    CountingHooks hooks;
    {
        ZevMessage message("Test");
        // The zero in the middle shows that the length comes from the argument and not from a
        // search for the end of a text.
        const char raw[] = {'a', 0, 'b'};
        ASSERT_TRUE(message.SetValue("blob", raw, 3));
        ASSERT_TRUE(message.SetValue("text", "xy"));
        char* bytes = nullptr;
        int size = 0;
        ASSERT_TRUE(message.GetValue("blob", bytes, size));
        ASSERT_EQ(size, 3);
        EXPECT_EQ(std::memcmp(bytes, raw, 3), 0);
        // GetValue hands over a newly allocated block, so the caller must free it, and do so
        // before the pointer is reused below.
        ZevFree(bytes);
        ASSERT_TRUE(message.GetValue("text", bytes, size));
        EXPECT_EQ(size, 3) << "a text is kept with its terminating zero";
        ZevFree(bytes);

        ZevString text;
        ASSERT_TRUE(message.GetValue("blob", text));
        EXPECT_EQ(text, "a") << "text stops at the first zero byte";
    }
    // The message's scope has closed, so its stored values must be gone as well as the returned
    // blocks.
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevMessage, TypedGettersConvertStoredText)
{
    ZevMessage message("Test");
    message.SetValue("count", "12");
    // Leading spaces are skipped and reading stops after the number, so this gives -7.
    message.SetValue("signed", "  -7 apples");
    message.SetValue("real", "2.5e1");
    message.SetValue("yes", "true");
    message.SetValue("capital", "True");
    // Too large for an int, so the result is clamped to 2147483647.
    message.SetValue("huge", "99999999999");
    int number = 0;
    double real = 0;
    bool flag = true;
    EXPECT_TRUE(message.GetValue("count", number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(message.GetValue("signed", number));
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(message.GetValue("huge", number));
    EXPECT_EQ(number, 2147483647);
    EXPECT_TRUE(message.GetValue("real", real));
    EXPECT_DOUBLE_EQ(real, 25.0);
    EXPECT_TRUE(message.GetValue("yes", flag));
    EXPECT_TRUE(flag);
    // The return value only says that the key was found. "True" is read successfully and still
    // sets the flag to false.
    EXPECT_TRUE(message.GetValue("capital", flag));
    EXPECT_FALSE(flag) << "only \"true\" exactly is true";
    EXPECT_FALSE(message.GetValue("absent", number));
}

TEST(ZevMessage, IsAMatchesTheWholeClassOrOnePiece)
{
    // The class is split at colons. "Msg:D" crosses a piece boundary and "Debu" is only part of a
    // piece, so neither matches.
    ZevMessage message("ZevLogMsg:Debug");
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"ZevLogMsg:Debug", true}, {"ZevLogMsg", true}, {"Debug", true},  {"ZevMessage", false},
        {"Debu", false},           {"", false},         {"Msg:D", false}, {"ZevLogMsg:Debug:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message.IsA(c.name), c.expected) << c.name;
    EXPECT_FALSE(ZevMessage().IsA("")) << "a message without class is nothing";
    EXPECT_FALSE(ZevMessage("a::b").IsA("")) << "empty pieces never match";
}

TEST(ZevMessage, CreateAndDestroyGoThroughTheHooks)
{
    CountingHooks hooks;
    ZevMessage* message = ZevMessage::Create("Test");
    EXPECT_EQ(message->GetTypeName(), "ZevMessage");
    message->Destroy();
    ZevLogMsg* log = ZevLogMsg::CreateInfo("text", "id");
    EXPECT_EQ(log->GetTypeName(), "ZevLogMsg");
    ZevMessage* asBase = log;
    // Destroying through a base pointer must still release the whole derived object, or a block
    // would stay live.
    asBase->Destroy();
    EXPECT_GT(hooks.Allocations(), 0u);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

class ZevMessageLabelsTest : public ::testing::Test {
protected:
    void SetUp() override { ZevMessageLabels::AddLogLabels(); }
    void TearDown() override { ZevMessageLabels::RemoveLogLabels(); }
};

TEST_F(ZevMessageLabelsTest, LabelOfExactlyTheClassOrLog)
{
    EXPECT_STREQ(ZevMessageLabels::GetLabel(ZevMessage("ZevLogMsg:Error")), "ERROR");
    // Labels are looked up by the full class text with upper and lower case kept apart, and LOG is
    // the fallback. Unlike IsA, no single piece of the class is enough.
    EXPECT_STREQ(ZevMessageLabels::GetLabel(ZevMessage("ZevLogMsg:InvalidImages")), "LOG");
    EXPECT_STREQ(ZevMessageLabels::GetLabel(ZevMessage()), "LOG");
    EXPECT_STREQ(ZevMessageLabels::GetLabel(ZevMessage("zevlogmsg:error")), "LOG");

    // Setting a label again replaces the earlier one; after its removal the fallback returns
    // rather than the earlier label.
    ZevMessageLabels::SetLabel("ZevLogMsg:Error", "OOPS");
    EXPECT_STREQ(ZevMessageLabels::GetLabel("ZevLogMsg:Error"), "OOPS");
    ZevMessageLabels::RemoveLabel("ZevLogMsg:Error");
    EXPECT_STREQ(ZevMessageLabels::GetLabel("ZevLogMsg:Error"), "LOG");
    ZevMessageLabels::RemoveLabel("never there");
}

TEST_F(ZevMessageLabelsTest, RemovingTheLogLabelsLeavesOthers)
{
    ZevMessageLabels::SetLabel("Custom", "CUSTOM");
    ZevMessageLabels::RemoveLogLabels();
    EXPECT_STREQ(ZevMessageLabels::GetLabel("ZevLogMsg:Warning"), "LOG");
    EXPECT_STREQ(ZevMessageLabels::GetLabel("Custom"), "CUSTOM");
    // The fixture removes only the log labels, so this one would otherwise stay registered for
    // later tests.
    ZevMessageLabels::RemoveLabel("Custom");
}

struct FormatCase {
    const char* raw;
    // Capacity passed to Format, counting the terminating zero: "abc" fits in 4, while "abcd" is
    // cut to "abc" and reported as not fitting.
    int size;
    const char* expected;
    bool fits;
};

TEST(ZevLogMsgFormat, PlaceholdersEscapesAndCapacity)
{
    // "n={count}" expands to "n=12", which needs 5 bytes, so a capacity of 4 leaves "n=1". An
    // unknown key and an empty pair of braces stay as written, and a backslash before a brace is
    // dropped and keeps the brace literal.
    const FormatCase cases[] = {
        {"{count} files", 64, "12 files", true},
        {"{missing} stays", 64, "{missing} stays", true},
        {"\\{count} literal", 64, "{count} literal", true},
        {"open { brace", 64, "open { brace", true},
        {"{count}{count}", 64, "1212", true},
        {"a{}b", 64, "a{}b", true},
        // The key runs to the first closing brace, inner opening brace included.
        {"{open {count}", 64, "inner", true},
        {"back\\slash", 64, "back\\slash", true},
        {"abc", 4, "abc", true},
        {"abcd", 4, "abc", false},
        {"x", 1, "", false},
        {"n={count}", 4, "n=1", false},
        {"{name} said", 64, "{count} said", true},
    };
    for (const FormatCase& c : cases) {
        ZevLogMsg* message = ZevLogMsg::CreateInfo(c.raw, "");
        message->SetValue("count", "12");
        // This value looks like a placeholder itself but must appear unchanged, so inserted values
        // are not expanded again.
        message->SetValue("name", "{count}");
        message->SetValue("open {count", "inner");
        char buffer[64];
        // The filler makes a missing terminating zero show up in the comparison.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(message->Format(buffer, c.size, nullptr), c.fits) << c.raw;
        EXPECT_STREQ(buffer, c.expected) << c.raw;
        message->Destroy();
    }
}

TEST(ZevLogMsgFormat, RefusesWithoutBufferRoomOrText)
{
    char buffer[8] = "keep";
    ZevLogMsg* empty = ZevLogMsg::CreateInfo("", "");
    EXPECT_FALSE(empty->Format(buffer, 8, nullptr));
    // A refusal leaves the buffer alone, unlike a text that is too long, which is cut to fit.
    EXPECT_STREQ(buffer, "keep");
    empty->Destroy();

    // This message has a class but no raw text at all, which is refused in the same way as an
    // empty one.
    ZevLogMsg* noText = ZevLogMsg::Create("ZevLogMsg:Info");
    EXPECT_FALSE(noText->Format(buffer, 8, nullptr));
    EXPECT_STREQ(buffer, "keep");
    noText->Destroy();

    ZevLogMsg* message = ZevLogMsg::CreateInfo("text", "");
    // With a size of 0 there is no room even for the terminating zero.
    EXPECT_FALSE(message->Format(buffer, 0, nullptr));
    EXPECT_FALSE(message->Format(nullptr, 8, nullptr));
    EXPECT_STREQ(buffer, "keep");
    message->Destroy();
}

TEST(ZevLogMsgFormat, TranslatesByIdThenByTextThenValues)
{
    // The entries take an id, a source text and a translation. The first can be found only by id,
    // the other two only by text.
    ZevTranslationTable* table = ZevTranslationTable::Create("fr");
    table->AddEntry("files.count", "", "{count} fichiers");
    table->AddEntry("", "Hello", "Bonjour");
    table->AddEntry("", "red", "rouge");

    struct Case {
        const char* raw;
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {"{count} files", "files.count", "12 fichiers"},
        {"Hello", "unknown.id", "Bonjour"},
        {"Hello", "", "Bonjour"},
        {"Colour: {colour}", "", "Colour: rouge"},
        {"Untranslated", "other", "Untranslated"},
    };
    // The id is tried first, so "{count} files" becomes "{count} fichiers" and then "12 fichiers".
    // An unknown id falls back to the raw text. "Colour: {colour}" has no entry itself, but its
    // value "red" does, so only that part changes.
    for (const Case& c : cases) {
        ZevLogMsg* message = ZevLogMsg::CreateWarning(c.raw, c.id);
        message->SetValue("count", "12");
        message->SetValue("colour", "red");
        char buffer[64];
        EXPECT_TRUE(message->Format(buffer, sizeof(buffer), table)) << c.raw;
        EXPECT_STREQ(buffer, c.expected) << c.raw;
        message->Destroy();
    }
    // Format borrows the table, so it is released only after the last message has been formatted.
    table->Destroy();
}

TEST(ZevLogMsg, EveryKindCarriesItsClassTextAndId)
{
    ZevStatus status;
    // Only the code is set, so the message text must come from the status itself.
    status.SetCode(ZevStatus::kInvalidFile);
    struct Case {
        ZevLogMsg* message;
        const char* className;
        const char* text;
    };
    // The renderer crash is the one case whose class piece does not simply repeat the name after
    // Create or CreateError; code matching on classes needs the exact string.
    const Case cases[] = {
        {ZevLogMsg::CreateDebug("t", "i"), "ZevLogMsg:Debug", "t"},
        {ZevLogMsg::CreateInfo("t", "i"), "ZevLogMsg:Info", "t"},
        {ZevLogMsg::CreateWarning("t", "i"), "ZevLogMsg:Warning", "t"},
        {ZevLogMsg::CreateFatal("t", "i"), "ZevLogMsg:Fatal", "t"},
        {ZevLogMsg::CreateError("t", "i"), "ZevLogMsg:Error", "t"},
        {ZevLogMsg::CreateErrorFromStatus(status, "i"), "ZevLogMsg:Error", "Invalid file"},
        {ZevLogMsg::CreateProgress("t", 0.5f, "i"), "ZevLogMsg:Progress", "t"},
        {ZevLogMsg::CreateBeginOp("t", "i", 0.1f, 0.2f), "ZevLogMsg:BeginOp", "t"},
        {ZevLogMsg::CreateEndOp("t", "i"), "ZevLogMsg:EndOp", "t"},
        {ZevLogMsg::CreateJournal("t", "i"), "ZevLogMsg:Journal", "t"},
        {ZevLogMsg::CreateInvalidImages("t", "i"), "ZevLogMsg:InvalidImages", "t"},
        {ZevLogMsg::CreateOOPRendererCrash("t", "i"), "ZevLogMsg:ZevOOPRendererCrash", "t"},
        {ZevLogMsg::CreateInsufficientDisk("t", "i"), "ZevLogMsg:InsufficientDisk", "t"},
        {ZevLogMsg::CreateInsufficientMemory("t", "i"), "ZevLogMsg:InsufficientMemory", "t"},
        {ZevLogMsg::CreatePluginError("t", 42u, "i"), "ZevLogMsg:PluginError", "t"},
    };
    for (const Case& c : cases) {
        ZevString value;
        // EXPECT is used instead of ASSERT so that a failed check still reaches Destroy below.
        EXPECT_TRUE(c.message->GetValue(ZevMessage::kClassKey, value));
        EXPECT_EQ(value, c.className);
        EXPECT_TRUE(c.message->GetValue(ZevLogMsg::kRawMessageKey, value));
        EXPECT_EQ(value, c.text) << c.className;
        EXPECT_TRUE(c.message->GetValue(ZevLogMsg::kIdKey, value));
        EXPECT_EQ(value, "i") << c.className;
        EXPECT_TRUE(c.message->IsA("ZevLogMsg"));
        c.message->Destroy();
    }
}

}  // namespace
