/*
 * Checks the status object, which pairs a numeric code with an error text. A bare code from 0 to 8
 * brings its default text, while a printf format or a plain text supplies its own message and lets
 * other codes stand as well. A null or empty message counts as none, so the bare code rule applies
 * again and an unknown code turns into 0. Several tests reuse one status for call after call, so
 * each call also has to replace what the one before it left.
 */
#include "scene/core/zev_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZevStatusTest, SetCodeFillsTheDefaultTextForKnownCodesOnly)
{
    struct Case {
        int code;
        int expectedCode;
        const char* expectedText;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, "Unknown error"},
        {2, 2, "Insufficient memory"},
        {3, 3, "Invalid parameter"},
        {4, 4, "Index out of range"},
        {5, 5, "Invalid password"},
        {6, 6, "Unsupported file version"},
        {7, 7, "Invalid file"},
        {8, 8, "Malformed scene"},
        {9, 0, ""},
        {-1, 0, ""},
    };
    for (const Case& c : cases) {
        ZevStatus status;
        // Starting from an error shows that both parts are replaced: code 9 has to end at 0 with
        // an empty text and not leave the 4 behind.
        status.SetCode(4, "previous %d", 1);
        status.SetCode(c.code);
        EXPECT_EQ(status.GetCode(), c.expectedCode) << c.code;
        EXPECT_STREQ(status.GetErrorText(), c.expectedText) << c.code;
        EXPECT_EQ(status.IsError(), c.expectedCode != 0) << c.code;
    }
}

TEST(ZevStatusTest, FormattedMessages)
{
    ZevStatus status;
    status.SetCode(3, "Bad index %d", 12);
    EXPECT_EQ(status.GetCode(), 3);
    EXPECT_STREQ(status.GetErrorText(), "Bad index 12");

    status.SetCode(42, "x");  // any code is kept with a format
    EXPECT_EQ(status.GetCode(), 42);
    EXPECT_STREQ(status.GetErrorText(), "x");

    // Without a message, 7 gets its default text, but 42 has none and is reset to 0, although it
    // was kept above when it came with "x".
    const char* emptyFormat = "";
    status.SetCode(7, emptyFormat);
    EXPECT_EQ(status.GetCode(), 7);
    EXPECT_STREQ(status.GetErrorText(), "Invalid file");
    status.SetCode(7, nullptr);
    EXPECT_EQ(status.GetCode(), 7);
    EXPECT_STREQ(status.GetErrorText(), "Invalid file");
    status.SetCode(42, nullptr);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_STREQ(status.GetErrorText(), "");

    // 12.25 is exact in binary, so one decimal is a tie and rounds to the even digit, 12.2. The
    // width of five adds one more space after the colon.
    status.SetCode(1, "%s at %.2f: %5.1f%%", "scale", 0.5, 12.25);
    EXPECT_STREQ(status.GetErrorText(), "scale at 0.50:  12.2%");
}

TEST(ZevStatusTest, AMessageTextIsKeptAsItStandsNeverAsAFormat)
{
    ZevStatus status;
    // A name read from a file may hold conversions; as a format they would
    // read arguments that are not there.
    status.SetCodeText(7, "mesh \"%s%n%d\" 100%");
    EXPECT_EQ(status.GetCode(), 7);
    EXPECT_STREQ(status.GetErrorText(), "mesh \"%s%n%d\" 100%");

    status.SetCodeText(7, "");
    EXPECT_STREQ(status.GetErrorText(), "Invalid file");
    status.SetCodeText(42, nullptr);
    EXPECT_EQ(status.GetCode(), 0);
}

TEST(ZevStatusTest, LongMessagesAreCutTo4096Characters)
{
    // The cut falls inside the second part: 4096 - 4090 leaves six of its characters.
    const std::string head(4090, 'h');
    const std::string tail(910, 't');  // 5000 characters in all
    ZevStatus status;
    status.SetCode(6, "%s%s", head.c_str(), tail.c_str());
    const std::string text = status.GetErrorText();
    ASSERT_EQ(text.size(), 4096u);
    EXPECT_EQ(text, head + std::string(6, 't'));
    EXPECT_EQ(status.GetCode(), 6);

    // A text of exactly 4096 characters stays whole, so the limit does not count the terminator.
    const std::string exact(4096, 'e');
    status.SetCode(2, "%s", exact.c_str());
    EXPECT_EQ(std::string(status.GetErrorText()), exact);
}

TEST(ZevStatusTest, ConstructionCopyAndClear)
{
    const ZevStatus fresh;
    EXPECT_EQ(fresh.GetCode(), 0);
    EXPECT_STREQ(fresh.GetErrorText(), "");

    const ZevStatus coded(6);
    EXPECT_EQ(coded.GetCode(), 6);
    EXPECT_STREQ(coded.GetErrorText(), "");  // the default text is not filled in

    ZevStatus original;
    original.SetCode(3, "Bad index %d", 12);
    ZevStatus copy(original);
    ZevStatus assigned;
    assigned = original;
    // Clearing the source after both copies were made shows that they keep a text of their own.
    original.Clear();
    EXPECT_EQ(original.GetCode(), 0);
    EXPECT_STREQ(original.GetErrorText(), "");
    for (const ZevStatus* s : {&copy, &assigned}) {
        EXPECT_EQ(s->GetCode(), 3);
        EXPECT_STREQ(s->GetErrorText(), "Bad index 12");
    }
}

}  // namespace
