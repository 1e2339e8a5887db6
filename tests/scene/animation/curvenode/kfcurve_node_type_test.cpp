// The curve-node data types: the registry of 47 names, channel names, the
// text forms and value comparison.

#include "scene/animation/curvenode/kfcurve_node_type.h"
#include "scene/core/zev_static_tables.h"
#include "scene/core/zev_time.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// Read while this file is initialised, before main, whatever the order of
// initialisation of the files.
const KFCurveNodeType* const gRotationFoundBeforeMain = KFCurveNodeType::Find("Lcl Rotation");
// Saved during initialisation and compared with 47 in the first test, since a check made inside
// main could not tell whether the table was already complete this early.
const int gTypeCountBeforeMain = KFCurveNodeType::GetTypeCount();

// Types that live as long as the registry copies that hold them.
struct ExtraType : KFCurveNodeType {
    // Passing false keeps the type out of the process-wide registry. The last test relies on it
    // when it checks that the count there has not changed.
    explicit ExtraType(const char* name) : KFCurveNodeType(name, false) {}
};

} // namespace

TEST(CurveNodeTypeTest, RegistryHoldsTheBuiltInTypesInNameOrder)
{
    EXPECT_EQ(gRotationFoundBeforeMain, KFCurveNodeTypes::LclRotation);
    EXPECT_EQ(gTypeCountBeforeMain, 47);
    // At least 47 and not exactly, so that types registered later do not break this test.
    ASSERT_GE(KFCurveNodeType::GetTypeCount(), 47);
    // The comparison is strict, so it also rules out two types of the same name in the
    // process-wide table.
    for (int i = 1; i < KFCurveNodeType::GetTypeCount(); ++i)
        EXPECT_LT(std::strcmp(KFCurveNodeType::GetTypeAt(i - 1)->GetName(), KFCurveNodeType::GetTypeAt(i)->GetName()), 0);
    EXPECT_EQ(KFCurveNodeType::GetTypeAt(-1), nullptr);
    EXPECT_EQ(KFCurveNodeType::GetTypeAt(KFCurveNodeType::GetTypeCount()), nullptr);

    // Every entry of the core's channel registry names a type of the same
    // shape, and takes its routines from a family of the same shape.
    for (int i = 0; i < kZevChannelDataTypeCount; ++i) {
        const ZevChannelDataType* entry = ZevGetChannelDataType(i);
        const KFCurveNodeType* type = KFCurveNodeType::Find(entry->name);
        ASSERT_NE(type, nullptr) << entry->name;
        EXPECT_EQ(type->GetValueSize(), entry->size) << entry->name;
        EXPECT_EQ(type->GetChannelCount(), entry->components) << entry->name;
        EXPECT_STREQ(type->GetBaseType()->GetName(), entry->base->name) << entry->name;
        // The routines may come from another type than the one found by name: the core's "Trigger"
        // entry uses those of Number, while Find gives Action. For this reason only the channel
        // counts are compared.
        const KFCurveNodeType* routines = KFCurveNodeType::GetChannelRoutines(*entry);
        ASSERT_NE(routines, nullptr) << entry->name;
        EXPECT_EQ(routines->GetChannelCount(), entry->components) << entry->name;
    }
}

TEST(CurveNodeTypeTest, LookupsAreByteWiseWithTriggerStandingForAction)
{
    // The alias is an exact, case-sensitive match: "trigger" finds nothing.
    EXPECT_EQ(KFCurveNodeType::Find("Trigger"), KFCurveNodeType::Find("Action"));
    EXPECT_EQ(KFCurveNodeType::Find("Action"), KFCurveNodeTypes::Action);
    EXPECT_EQ(KFCurveNodeType::Find("trigger"), nullptr);
    EXPECT_EQ(KFCurveNodeType::Find("lcl rotation"), nullptr);
    EXPECT_EQ(KFCurveNodeType::Find(nullptr), nullptr);
    // The core's lookup keeps its own trigger entry.
    const ZevChannelDataType* trigger = ZevFindChannelDataType("Trigger");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(KFCurveNodeType::GetChannelRoutines(*trigger), KFCurveNodeTypes::Number);

    const KFCurveNodeType* rotation = KFCurveNodeType::Find("Lcl Rotation");
    ASSERT_EQ(rotation, KFCurveNodeTypes::LclRotation);
    EXPECT_EQ(rotation->GetChannelCount(), 3);
    // Three channels of one 8-byte double each make 24 bytes, as the 16 channels of Matrix make
    // 128.
    EXPECT_EQ(rotation->GetValueSize(), 24);
    EXPECT_EQ(rotation->GetBaseType(), KFCurveNodeTypes::Vector);
    // The first type of a family is its own base, so a walk up the base types has to stop on
    // equality and not on null.
    EXPECT_EQ(KFCurveNodeTypes::Vector->GetBaseType(), KFCurveNodeTypes::Vector);
    EXPECT_EQ(KFCurveNodeTypes::Matrix->GetValueSize(), 128);
    // Time has a value of 8 bytes but no channels, so the size cannot be worked out from the
    // channel count.
    EXPECT_EQ(KFCurveNodeTypes::Time->GetChannelCount(), 0);
    EXPECT_EQ(KFCurveNodeTypes::Time->GetValueSize(), 8);
}

TEST(CurveNodeTypeTest, ChannelNamesByFamily)
{
    // Five names are asked for, one more than the longest list here has, so each type is also
    // tested past its last channel, where "?" is expected.
    struct Case {
        const KFCurveNodeType* type;
        const char* names[5];
    };
    const Case cases[] = {
        {KFCurveNodeTypes::LclRotation, {"x", "y", "z", "?", "?"}},
        {KFCurveNodeTypes::Color, {"r", "g", "b", "?", "?"}},
        {KFCurveNodeTypes::TranslationUV, {"U", "V", "?", "?", "?"}},
        {KFCurveNodeTypes::HSB, {"H", "S", "B", "?", "?"}},
        {KFCurveNodeTypes::Quaternion, {"x", "y", "z", "w", "?"}},
        {KFCurveNodeTypes::ColorAndAlpha, {"r", "g", "b", "a", "?"}},
        {KFCurveNodeTypes::Time, {"?", "?", "?", "?", "?"}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i)
            EXPECT_STREQ(c.type->GetChannelName(i), c.names[i]) << c.type->GetName() << " " << i;
    }
    // These types give null and not "?", so a caller must check the result before using it as a
    // string.
    EXPECT_EQ(KFCurveNodeTypes::Number->GetChannelName(0), nullptr);
    EXPECT_EQ(KFCurveNodeTypes::Matrix->GetChannelName(0), nullptr);
}

TEST(CurveNodeTypeTest, ClassesAndDiscreteTypes)
{
    for (const char* name : {"Bool", "Action", "Integer", "Enum", "Camera Index", "Visibility"})
        EXPECT_TRUE(KFCurveNodeType::Find(name)->IsDiscrete()) << name;
    for (const char* name : {"Number", "Real", "Weight", "Lcl Rotation", "Time"})
        EXPECT_FALSE(KFCurveNodeType::Find(name)->IsDiscrete()) << name;
    // The value class is coarser than the base type: Time is its own class, while a quaternion
    // falls under Number.
    EXPECT_EQ(KFCurveNodeTypes::Time->GetValueClass(), KFCurveNodeTypes::Time);
    EXPECT_EQ(KFCurveNodeTypes::Quaternion->GetValueClass(), KFCurveNodeTypes::Number);
}

TEST(CurveNodeTypeTest, TextFormsWriteTwoDecimalsAndStopAtTheCapacity)
{
    const double vector[3] = {1.0, 2.5, -3.0};
    char text[64];
    ASSERT_TRUE(KFCurveNodeTypes::Vector->ToText(text, sizeof(text), vector));
    EXPECT_STREQ(text, "{1.00,2.50,-3.00}");

    // One byte longer than the capacity passed in. Capacity 8 leaves room for seven characters and
    // the terminator, and the ninth byte must keep its Z.
    char shortText[9];
    std::memset(shortText, 'Z', sizeof(shortText));
    ASSERT_TRUE(KFCurveNodeTypes::Vector->ToText(shortText, 8, vector));
    EXPECT_STREQ(shortText, "{1.00,2");
    EXPECT_EQ(shortText[8], 'Z');

    // Binary holds 0.125 exactly, so this is a true tie between 0.12 and 0.13, and the even last
    // digit is expected.
    const double number = 0.125;
    ASSERT_TRUE(KFCurveNodeTypes::Number->ToText(text, sizeof(text), &number));
    EXPECT_STREQ(text, "0.12");
    const double four[4] = {0.0, -0.5, 10.0, 1.0};
    ASSERT_TRUE(KFCurveNodeTypes::ColorAndAlpha->ToText(text, sizeof(text), four));
    EXPECT_STREQ(text, "{0.00,-0.50,10.00,1.00}");

    // The largest doubles do not fit a small buffer: cut, never overrun.
    double huge[16];
    for (double& value : huge)
        value = -1.7e308;
    // Each value needs over 300 digits, so the text is cut inside the first number: 31 characters,
    // the terminator, and an untouched Z right after the capacity.
    char bounded[40];
    std::memset(bounded, 'Z', sizeof(bounded));
    ASSERT_TRUE(KFCurveNodeTypes::Matrix->ToText(bounded, 32, huge));
    EXPECT_EQ(std::strlen(bounded), 31u);
    EXPECT_EQ(std::string(bounded, 3), "{-1");
    EXPECT_EQ(bounded[32], 'Z');
    // With no room even for the terminator the call fails.
    EXPECT_FALSE(KFCurveNodeTypes::Vector->ToText(text, 0, vector));
}

TEST(CurveNodeTypeTest, BraceTextParsesExactlyAndKeepsValuesBeforeAFailure)
{
    // Here values is what the array holds after the call, on failure too. It starts at zero, so a
    // zero marks a place that was not reached.
    struct Case {
        const char* text;
        bool parses;
        double values[3];
    };
    // A space before the closing brace fails only after all three numbers are stored. A wrong
    // separator leaves just the first one stored, and a missing opening brace leaves none.
    const Case cases[] = {
        {"{1,2,3}", true, {1, 2, 3}},
        {"{1.5,-2e1,0.25}", true, {1.5, -20, 0.25}},
        {"{1,2,3 }", false, {1, 2, 3}},
        {"{1;2;3}", false, {1, 0, 0}},
        {"1,2,3}", false, {0, 0, 0}},
        {"{1,2}", false, {1, 2, 0}},
        {"{1,x,3}", false, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        double values[3] = {0, 0, 0};
        EXPECT_EQ(KFCurveNodeTypes::Vector->FromText(c.text, values), c.parses) << c.text;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(values[i], c.values[i]) << c.text << " " << i;
    }
    double number = 7.0;
    // Plain numbers are more lenient than brace text: unreadable text succeeds and gives 0. The
    // start value 7 shows that the 0 was really written.
    EXPECT_TRUE(KFCurveNodeTypes::Number->FromText("abc", &number));
    EXPECT_EQ(number, 0.0);
    EXPECT_TRUE(KFCurveNodeTypes::Number->FromText("2.75", &number));
    EXPECT_EQ(number, 2.75);
}

TEST(CurveNodeTypeTest, NumberTextIgnoresTheProcessLocale)
{
    // Copied into a string because later setlocale calls may overwrite the storage behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // A locale that is not installed gives null and leaves the current one in place, so the
        // loop can simply try the next name.
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen)
        GTEST_SKIP() << "no decimal-comma locale installed";
    // Results are only collected while the comma locale is active and checked after it is
    // restored. An ASSERT in between would return early and leave the locale changed for later
    // tests.
    double number = 7.0;
    const bool readAbc = KFCurveNodeTypes::Number->FromText("abc", &number);
    const double abc = number;
    double vector[3] = {};
    // A reader that followed the locale would stop at the point in 1.5 and miss the comma it
    // expects next. A writer that followed it would print 1,50.
    const bool readVector = KFCurveNodeTypes::Vector->FromText("{1.5,2,3}", vector);
    char text[32];
    KFCurveNodeTypes::Vector->ToText(text, sizeof(text), vector);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(readAbc);
    EXPECT_EQ(abc, 0.0);
    EXPECT_TRUE(readVector);
    EXPECT_EQ(vector[0], 1.5);
    EXPECT_STREQ(text, "{1.50,2.00,3.00}");
}

TEST(CurveNodeTypeTest, DefaultsAndComparisons)
{
    double values[4] = {5, 5, 5, 5};
    EXPECT_TRUE(KFCurveNodeTypes::Vector4->SetDefaultValue(values));
    for (double value : values)
        EXPECT_EQ(value, 0.0);

    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {1.0, 2.5, 3.0};
    // The tolerance is inclusive: the middle values differ by exactly 0.5, which passes at 0.5 and
    // fails at 0.49.
    EXPECT_TRUE(KFCurveNodeTypes::Vector->ValuesEqual(a, b, 0.5));
    EXPECT_FALSE(KFCurveNodeTypes::Vector->ValuesEqual(a, b, 0.49));

    const ZevTime first(100);
    const ZevTime second(101);
    EXPECT_TRUE(KFCurveNodeTypes::Time->ValuesEqual(&first, &first, 0.0));
    // Times compare exactly whatever the tolerance: a single tick of difference is unequal even
    // with 1000.
    EXPECT_FALSE(KFCurveNodeTypes::Time->ValuesEqual(&first, &second, 1000.0));

    ZevTime time(12345);
    EXPECT_TRUE(KFCurveNodeTypes::Time->SetDefaultValue(&time));
    EXPECT_EQ(time.Get(), 0);
    ZevTime twoSeconds(2 * ZevTime::kTicksPerSecond);
    char text[32];
    // The text itself is not fixed here, only that reading it back gives the same number of ticks.
    ASSERT_TRUE(KFCurveNodeTypes::Time->ToText(text, sizeof(text), &twoSeconds));
    ZevTime back(0);
    EXPECT_TRUE(KFCurveNodeTypes::Time->FromText(text, &back));
    EXPECT_EQ(back.Get(), twoSeconds.Get()) << text;
}

TEST(CurveNodeTypeTest, TheRootHasNoValueFormAndRegistrationStopsAtTheRoom)
{
    // Derives straight from the root type, so none of the value routines has a form to work with:
    // they return false, and the type is its own base.
    ExtraType root("Extra");
    double value = 1.0;
    char text[8];
    EXPECT_FALSE(root.SetDefaultValue(&value));
    EXPECT_FALSE(root.ToText(text, sizeof(text), &value));
    EXPECT_FALSE(root.FromText("1", &value));
    EXPECT_EQ(root.GetChannelName(0), nullptr);
    EXPECT_EQ(root.GetBaseType(), &root);

    // A copy of the process-wide table: the three free places fill up, a
    // fourth registration is refused, and the order holds throughout.
    KFCurveNodeTypeRegistry registry = KFCurveNodeType::GetRegistry();
    ExtraType a("AAA first"), b("Lcl Rotation"), c("zzz last"), d("Mmm");
    const int before = registry.GetCount();
    // The steps below need exactly three free places, so the test stops here if the table has any
    // other count.
    ASSERT_EQ(before, KFCurveNodeTypeRegistry::kRoom - 3);
    EXPECT_TRUE(registry.Add(&a));
    EXPECT_TRUE(registry.Add(&b));
    EXPECT_TRUE(registry.Add(&c));
    // Refused because the table is full, although the name would sort into the middle. The refused
    // type must not be found afterwards.
    EXPECT_FALSE(registry.Add(&d));
    EXPECT_EQ(registry.GetCount(), KFCurveNodeTypeRegistry::kRoom);
    EXPECT_EQ(registry.GetAt(0), &a);
    EXPECT_EQ(registry.GetAt(registry.GetCount() - 1), &c);
    EXPECT_EQ(registry.Find("zzz last"), &c);
    EXPECT_EQ(registry.Find("Mmm"), nullptr);
    // A second type of an existing name is added beside it.
    const KFCurveNodeType* found = registry.Find("Lcl Rotation");
    // Two types now share the name, and which of them the search meets is left open.
    EXPECT_TRUE(found == &b || found == KFCurveNodeTypes::LclRotation);
    EXPECT_EQ(KFCurveNodeType::GetTypeCount(), before);
}
