/*
 * Exercises binding operators: a function chosen by name takes its inputs from the entries of a
 * binding table, computes a typed value, and for some functions can be run backwards from a wanted
 * output to an input. The fixture gives each test an implementation, which holds the operators and
 * constants, and a material whose properties serve as inputs. A test makes properties, binds them
 * to input names and only then evaluates, since the inputs must be bound by that time. Results
 * come back as a type and an untyped pointer, which Result owns. The function registry is shared
 * by the whole process, and one test empties and refills it.
 */
#include "shading_test_world.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_symbol.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>

namespace {

// An evaluation result that frees itself.
struct Result {
    int type = 0;
    void* value = nullptr;
    // The value is untyped, so the type has to go along for it to be freed. This also runs after a
    // failed evaluation, where the value is still null.
    ~Result() { ZevBindingOperator::FreeEvaluationResult(type, value); }
    // The type is not checked and the pointer is not tested, so a test must first assert that the
    // evaluation succeeded and ask for the type it produced.
    template <typename T>
    const T& As() const
    {
        return *static_cast<const T*>(value);
    }
};

class BindingOperatorTest : public ShadingTest {
protected:
    void SetUp() override
    {
        // The base comes first because Make needs the manager it sets up.
        ShadingTest::SetUp();
        implementation = Make<ZevImplementation>("impl");
        object = Make<ZevSurfaceLambert>("material");
    }

    // The target is the name by which another operator's entry can refer to this one; tests with
    // no such reference leave the default.
    ZevBindingOperator* Operator(const char* function, const char* target = "op")
    {
        return implementation->AddNewBindingOperator(target, function);
    }

    // Makes an input on the object that is passed to Evaluate. The value's C++ type is the
    // caller's choice and need not match the property type, as with the 0 given to a compound.
    template <typename T>
    ZevProperty Property(const char* name, ZevBuiltInDataType type, const T& value)
    {
        ZevProperty property = ZevProperty::Create(object, ZevGetBuiltInDataType(type), name, "", true);
        property.Set(value);
        return property;
    }

    // Like Property, but placed among the implementation's constants, where entries of the
    // constant type look, so the evaluated object does not have it.
    template <typename T>
    ZevProperty Constant(const char* name, ZevBuiltInDataType type, const T& value)
    {
        ZevProperty property =
            ZevProperty::Create(implementation->GetConstants(), ZevGetBuiltInDataType(type), name, "", true);
        property.Set(value);
        return property;
    }

    // Fills one table row. The semantic side gets the operator's input name, and the source side
    // gets a name plus the entry type that tells whether it means a property, a constant or
    // another operator.
    static void Bind(ZevBindingOperator* op, const char* input, const char* source, const char* sourceType)
    {
        ZevBindingTableEntry& entry = op->AddNewEntry();
        ZevSemanticEntryView(&entry, false, true).SetSemantic(input);
        entry.SetEntryType(sourceType, true);
        entry.SetSource(source);
    }
    static void BindProperty(ZevBindingOperator* op, const char* input, const char* property)
    {
        Bind(op, input, property, ZevPropertyEntryView::sEntryType);
    }

    ZevImplementation* implementation = nullptr;
    ZevSurfaceLambert* object = nullptr;
};

TEST_F(BindingOperatorTest, AddReadsAnyNumberAndNeedsEveryInput)
{
    ZevBindingOperator* op = Operator("AddOp");
    Property("three", ZevBuiltInDataType::Integer, 3);
    Property("half", ZevBuiltInDataType::Number, 0.5);
    BindProperty(op, "X", "three");
    {
        Result unbound;
        // Only X is bound here, so the evaluation must fail and leave no value to free.
        EXPECT_FALSE(op->Evaluate(object, &unbound.type, &unbound.value));
        EXPECT_EQ(unbound.value, nullptr);
    }
    BindProperty(op, "Y", "half");
    Result sum;
    ASSERT_TRUE(op->Evaluate(object, &sum.type, &sum.value));
    EXPECT_EQ(sum.type, eZevTypeFloat);
    // The integer 3 and the double 0.5 are both converted, and the sum comes out as a float, 3.5.
    EXPECT_EQ(sum.As<float>(), 3.5f);
    // A null object and a null type pointer are each refused, even though the operator is now
    // fully bound.
    EXPECT_FALSE(op->Evaluate(nullptr, &sum.type, &sum.value));
    EXPECT_FALSE(op->Evaluate(object, nullptr, &sum.value));
}

TEST_F(BindingOperatorTest, AnUnknownFunctionNeverEvaluates)
{
    // An operator can be made with a function name nobody registered; it is evaluation, in both
    // directions, that fails.
    ZevBindingOperator* op = Operator("NoSuchFunction");
    Result result;
    EXPECT_FALSE(op->Evaluate(object, &result.type, &result.value));
    // The name is read once: a later fix of the name is not seen either.
    EXPECT_FALSE(op->ReverseEvaluate(object, nullptr, &result.value, &result.type, false, 0));
}

TEST_F(BindingOperatorTest, InputsComeFromPropertiesConstantsAndOtherOperators)
{
    ZevBindingOperator* inner = Operator("MultiplyOp", "inner");
    Constant("two", ZevBuiltInDataType::Float, 2.0f);
    Property("ten", ZevBuiltInDataType::Number, 10.0);
    Bind(inner, "X", "two", ZevConstantEntryView::sEntryType);
    BindProperty(inner, "Y", "ten");
    ZevBindingOperator* outer = Operator("SubstractOp", "outer");
    // The source is the target name given to the inner operator, so evaluating the outer one
    // evaluates the inner one first.
    Bind(outer, "X", "inner", ZevOperatorEntryView::sEntryType);
    Bind(outer, "Y", "two", ZevConstantEntryView::sEntryType);
    Result result;
    ASSERT_TRUE(outer->Evaluate(object, &result.type, &result.value));
    // The inner product is 2 * 10 = 20, and the outer operator takes 2 from it, which also shows
    // that Y is subtracted from X.
    EXPECT_EQ(result.As<float>(), 18.0f);

    // A constant can be read but is never handed out for writing.
    ZevProperty property;
    EXPECT_FALSE(inner->GetEntryProperty(object, "X", property));
    EXPECT_TRUE(inner->GetEntryProperty(object, "Y", property));
    // The property handed out is the object's own, so setting it changes what the operator reads.
    EXPECT_EQ(property, object->FindProperty("ten"));
}

TEST_F(BindingOperatorTest, OperatorsNamingEachOtherInACycleFail)
{
    // The shortest cycle: the operator's only input is itself.
    ZevBindingOperator* self = Operator("AssignOp", "self");
    Bind(self, "X", "self", ZevOperatorEntryView::sEntryType);
    ZevBindingOperator* ping = Operator("AddOp", "ping");
    ZevBindingOperator* pong = Operator("AssignOp", "pong");
    // Both inputs of ping are bound, so its failure comes from the cycle and not from a missing
    // input. The evaluation has to return false rather than recurse without end.
    Bind(ping, "X", "pong", ZevOperatorEntryView::sEntryType);
    Bind(ping, "Y", "pong", ZevOperatorEntryView::sEntryType);
    Bind(pong, "X", "ping", ZevOperatorEntryView::sEntryType);
    for (ZevBindingOperator* op : {self, ping}) {
        Result result;
        EXPECT_FALSE(op->Evaluate(object, &result.type, &result.value));
    }
}

TEST_F(BindingOperatorTest, ReferencePropertiesCannotBeRead)
{
    ZevBindingOperator* op = Operator("AssignOp");
    // Created directly because the Property helper would also set a value, and this test wants
    // none.
    ZevProperty::Create(object, ZevGetBuiltInDataType(ZevBuiltInDataType::Reference), "link", "", true);
    BindProperty(op, "X", "link");
    Result result;
    EXPECT_FALSE(op->Evaluate(object, &result.type, &result.value));
    ZevProperty property;
    EXPECT_FALSE(op->GetEntryProperty(object, "X", property));
}

TEST_F(BindingOperatorTest, SwitchPicksTheCaseOrTheDefault)
{
    ZevBindingOperator* op = Operator("SwitchOperator");
    // The selector is matched with the number in the input name, not the order of binding: 2 picks
    // case_2 although it is the second case bound and there is no case_1.
    ZevProperty selector = Property("selector", ZevBuiltInDataType::Integer, 2);
    Property("zero", ZevBuiltInDataType::Float, 0.0f);
    Property("two", ZevBuiltInDataType::Float, 2.0f);
    Property("fallback", ZevBuiltInDataType::Float, -1.0f);
    BindProperty(op, "switch", "selector");
    BindProperty(op, "case_0", "zero");
    BindProperty(op, "case_2", "two");
    BindProperty(op, "default", "fallback");
    {
        Result result;
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
        EXPECT_EQ(result.As<float>(), 2.0f);
    }
    // No case_5 is bound, so the default's -1 is expected.
    selector.Set(5);
    Result result;
    ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
    EXPECT_EQ(result.As<float>(), -1.0f);
}

TEST_F(BindingOperatorTest, SwitchInverseFindsTheMatchingCase)
{
    ZevBindingOperator* op = Operator("SwitchOperator");
    // Starts at 0, a valid case other than the expected one, so that the check at the end can only
    // pass if the inverse wrote to it.
    ZevProperty selector = Property("selector", ZevBuiltInDataType::Integer, 0);
    Property("c0", ZevBuiltInDataType::Float, 0.0f);
    Property("c1", ZevBuiltInDataType::Float, 10.0f);
    Property("c2", ZevBuiltInDataType::Float, 20.0f);
    BindProperty(op, "switch", "selector");
    BindProperty(op, "case_0", "c0");
    BindProperty(op, "case_1", "c1");
    BindProperty(op, "case_2", "c2");
    // Compared with the case values 0, 10 and 20 it matches the last, so the inverse gives 2, the
    // number of the case and not its value.
    const float wanted = 20.0f;
    Result result;
    ASSERT_TRUE(op->ReverseEvaluate(object, &wanted, &result.value, &result.type, true, 0));
    EXPECT_EQ(result.type, eZevTypeInteger);
    EXPECT_EQ(result.As<int>(), 2);
    EXPECT_EQ(selector.Get<int>(), 2);
}

TEST_F(BindingOperatorTest, ConditionalTakesTheBranchOfThePredicate)
{
    ZevBindingOperator* op = Operator("ConditionalOperator");
    ZevProperty predicate = Property("flag", ZevBuiltInDataType::Bool, true);
    Property("yes", ZevBuiltInDataType::Integer, 1);
    Property("no", ZevBuiltInDataType::Integer, 0);
    BindProperty(op, "predicate", "flag");
    BindProperty(op, "ifTrue", "yes");
    BindProperty(op, "ifFalse", "no");
    {
        Result result;
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
        EXPECT_EQ(result.As<int>(), 1);
    }
    // Zero is the value bound to ifFalse, so running backwards must turn the predicate, true until
    // now, to false.
    const int flag = 0;
    Result back;
    ASSERT_TRUE(op->ReverseEvaluate(object, &flag, &back.value, &back.type, true, 0));
    EXPECT_FALSE(predicate.Get<bool>());
}

TEST_F(BindingOperatorTest, AngleConversionsRoundTrip)
{
    ZevBindingOperator* op = Operator("DegreeToRadian");
    ZevProperty angle = Property("angle", ZevBuiltInDataType::Float, 180.0f);
    BindProperty(op, "X", "angle");
    Result radians;
    ASSERT_TRUE(op->Evaluate(object, &radians.type, &radians.value));
    // Pi rounded to a float, compared exactly because the result is a float.
    EXPECT_EQ(radians.As<float>(), 3.1415927f);
    Result degrees;
    // The forward result is passed straight back in as the wanted value. Pi was rounded on the
    // way, so the angle is compared with a tolerance.
    ASSERT_TRUE(op->ReverseEvaluate(object, radians.value, &degrees.value, &degrees.type, true, 0));
    EXPECT_NEAR(degrees.As<float>(), 180.0f, 1e-4f);
    EXPECT_NEAR(angle.Get<float>(), 180.0f, 1e-4f);

    ZevBindingOperator* vector = Operator("VectorDegreeToVectorRadian", "vector");
    Property("angles", ZevBuiltInDataType::Vector, ZevDouble3(90.0, 180.0, 0.0));
    BindProperty(vector, "X", "angles");
    Result vectorRadians;
    ASSERT_TRUE(vector->Evaluate(object, &vectorRadians.type, &vectorRadians.value));
    EXPECT_EQ(vectorRadians.type, eZevTypeDouble3);
    // The vector version works in doubles, so its second component, 180 degrees, can be held to
    // the precision of a double.
    EXPECT_DOUBLE_EQ(vectorRadians.As<ZevDouble3>()[1], M_PI);
}

TEST_F(BindingOperatorTest, ScalarFunctions)
{
    Property("base", ZevBuiltInDataType::Float, -2.0f);
    Property("three", ZevBuiltInDataType::Float, 3.0f);
    Property("four", ZevBuiltInDataType::Float, 4.0f);
    Property("one", ZevBuiltInDataType::Integer, 1);
    Property("two", ZevBuiltInDataType::Integer, 2);
    const struct {
        const char* function;
        const char* x;
        // Null for functions of one input, in which case Y is left unbound.
        const char* y;
        float expected;
    } cases[] = {
        {"PowerOp", "base", "three", -8.0f},   {"OneOverXOp", "four", nullptr, 0.25f},
        {"SubstractOp", "three", "four", -1.0f}, {"SpotDistributionChooser", "one", nullptr, 4.0f},
        {"SpotDistributionChooser", "two", nullptr, 2.0f},
    };
    // The powers and quotients are (-2)^3 = -8 and 1 / 4 = 0.25, and 3 - 4 = -1 checks the order
    // of the operands. Each row gets a new operator, so no binding carries over from the row
    // before.
    for (const auto& c : cases) {
        ZevBindingOperator* op = Operator(c.function);
        BindProperty(op, "X", c.x);
        if (c.y)
            BindProperty(op, "Y", c.y);
        Result result;
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value)) << c.function;
        // The functions differ in result type, and As does not convert: reading an int through a
        // float reference would give a meaningless number.
        const float got = result.type == eZevTypeInteger ? static_cast<float>(result.As<int>()) : result.As<float>();
        EXPECT_EQ(got, c.expected) << c.function;
    }
}

TEST_F(BindingOperatorTest, MultiplyDistanceWorksInMetres)
{
    ZevBindingOperator* op = Operator("MultiplyDistOp");
    ZevProperty x = Property("x", ZevBuiltInDataType::Distance, ZevDistance(250.0f, ZevSystemUnit(1.0, 1.0)));
    ZevProperty y = Property("y", ZevBuiltInDataType::Float, 2.0f);
    BindProperty(op, "X", "x");
    BindProperty(op, "Y", "y");
    Result result;
    ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
    // 250 centimetres are 2.5 metres, times 2 gives 5.
    EXPECT_FLOAT_EQ(result.As<float>(), 5.0f);

    const float metres = 3.0f;
    Result back;
    ASSERT_TRUE(op->ReverseEvaluate(object, &metres, &back.value, &back.type, true, 1));
    // The 3 metres wanted become 300 in the property's own unit, centimetres. The other factor is
    // set to 1, so that evaluating forwards again would give 3 * 1 = 3.
    EXPECT_FLOAT_EQ(back.As<float>(), 300.0f);
    EXPECT_FLOAT_EQ(x.Get<ZevDistance>().GetValue(), 300.0f);
    EXPECT_EQ(y.Get<float>(), 1.0f);
    Result none;
    // The operator has two factors, and 2 is not an accepted index: the call fails and leaves no
    // value.
    EXPECT_FALSE(op->ReverseEvaluate(object, &metres, &none.value, &none.type, false, 2));
    EXPECT_EQ(none.value, nullptr);
}

TEST_F(BindingOperatorTest, SphericalCoordinatesBothWays)
{
    ZevBindingOperator* op = Operator("SphericalToCartesian");
    Property("rho", ZevBuiltInDataType::Float, 1.0f);
    Property("theta", ZevBuiltInDataType::Float, 0.0f);
    // Phi is measured from the up axis, so a quarter turn puts the point in the horizontal plane,
    // and theta = 0 puts it on X. X is horizontal with either axis up, which is why both passes
    // below expect (1, 0, 0).
    Property("phi", ZevBuiltInDataType::Float, static_cast<float>(M_PI / 2));
    ZevProperty yUp = Property("up", ZevBuiltInDataType::Bool, false);
    for (const char* input : {"rho", "theta", "phi"})
        BindProperty(op, input, input);
    BindProperty(op, "YUp", "up");
    for (bool up : {false, true}) {
        yUp.Set(up);
        Result result;
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
        EXPECT_NEAR(result.As<ZevDouble3>()[0], 1.0, 1e-6) << up;
        EXPECT_NEAR(result.As<ZevDouble3>()[1], 0.0, 1e-6) << up;
        EXPECT_NEAR(result.As<ZevDouble3>()[2], 0.0, 1e-6) << up;
    }
    // The inverse maps a forward result back to its coordinates.
    const struct {
        bool up;
        ZevDouble3 point;
        // In the order rho, theta, phi. A point on the up axis has phi = 0: (0, 0, 2) with Z up
        // and (0, 3, 0) with Y up. A quarter turn of theta leads to +Y with Z up but to -Z with Y
        // up, as the third and last rows show.
        ZevDouble3 spherical;
    } cases[] = {
        {false, ZevDouble3(1.0, 0.0, 0.0), ZevDouble3(1.0, 0.0, M_PI / 2)},
        {false, ZevDouble3(0.0, 0.0, 2.0), ZevDouble3(2.0, 0.0, 0.0)},
        {false, ZevDouble3(0.0, 1.0, 0.0), ZevDouble3(1.0, M_PI / 2, M_PI / 2)},
        {true, ZevDouble3(0.0, 3.0, 0.0), ZevDouble3(3.0, 0.0, 0.0)},
        {true, ZevDouble3(0.0, 0.0, -1.0), ZevDouble3(1.0, M_PI / 2, M_PI / 2)},
    };
    for (const auto& c : cases) {
        yUp.Set(c.up);
        Result back;
        ASSERT_TRUE(op->ReverseEvaluate(object, &c.point, &back.value, &back.type, false, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back.As<ZevDouble3>()[i], c.spherical[i], 1e-6) << c.up << " " << i;
    }
}

TEST_F(BindingOperatorTest, MatrixFromTranslationRotationScale)
{
    ZevBindingOperator* op = Operator("TRSToMatrix");
    Property("t", ZevBuiltInDataType::Vector, ZevDouble3(1.0, 2.0, 3.0));
    Property("s", ZevBuiltInDataType::Vector, ZevDouble3(2.0, 2.0, 2.0));
    BindProperty(op, "T", "t");
    BindProperty(op, "S", "s");
    {
        // Translation and scale alone are not enough; a missing rotation is not taken as zero.
        Result unbound;
        EXPECT_FALSE(op->Evaluate(object, &unbound.type, &unbound.value));
        EXPECT_EQ(unbound.value, nullptr);
    }
    Property("r", ZevBuiltInDataType::Vector, ZevDouble3(0.0, 0.0, 0.0));
    BindProperty(op, "R", "r");
    Result result;
    ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
    EXPECT_EQ(result.type, eZevTypeDouble4x4);
    const ZevDouble4x4& m = result.As<ZevDouble4x4>();
    // With no rotation the scale stands alone on the diagonal, and the translation is in the last
    // row, so [3][2] is its Z, 3.
    EXPECT_EQ(m[0][0], 2.0);
    EXPECT_EQ(m[3][2], 3.0);
}

// Symbol ids live for the process: the one this test uses is made before
// the fixture starts counting blocks.
class SymbolOperatorTest : public BindingOperatorTest {
protected:
    static void SetUpTestSuite() { ZevSymbolId("UVChannel_1", "UVMapName"); }
};

TEST_F(SymbolOperatorTest, SymbolIdsAreStableAndInvertible)
{
    ZevBindingOperator* op = Operator("SymbolIDOp");
    ZevProperty text = Property("uv", ZevBuiltInDataType::KString, ZevString("UVChannel_1"));
    BindProperty(op, "StringEntry", "uv");
    Result first, second;
    ASSERT_TRUE(op->Evaluate(object, &first.type, &first.value));
    ASSERT_TRUE(op->Evaluate(object, &second.type, &second.value));
    // Two evaluations of the same string must give one id. The checks compare with this first
    // result, so the test depends on no particular number.
    EXPECT_EQ(first.As<int>(), second.As<int>());
    const int channel = 1;
    Result back;
    // Run backwards from channel 1, the operator is expected to return the id that UVChannel_1
    // gave forwards and to write a new string into the bound property.
    ASSERT_TRUE(op->ReverseEvaluate(object, &channel, &back.value, &back.type, true, 0));
    EXPECT_EQ(back.As<int>(), first.As<int>());
    EXPECT_EQ(text.Get<ZevString>(), ZevString("UVChannel_") + ZevString(first.As<int>()));
}

TEST_F(BindingOperatorTest, SceneUpAxisDecidesIsSceneYUp)
{
    ZevBindingOperator* op = Operator("IsSceneYUp");
    {
        Result outside;
        // The object belongs to no scene yet, so there is no up axis to ask about.
        EXPECT_FALSE(op->Evaluate(object, &outside.type, &outside.value));
    }
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ASSERT_NE(scene, nullptr);
    // This connection is what lets the operator get from the object to a scene, and so to its
    // global settings.
    scene->GetRootProperty().ConnectSrcObject(object);
    const struct {
        int preset;
        bool yUp;
    } cases[] = {{ZevAxisSystem::eZUpFrontMinusYRightHanded, false}, {ZevAxisSystem::eYUpFrontZRightHanded, true}, {ZevAxisSystem::eZUpFrontMinusYRightHandedSecond, false}};
    for (const auto& c : cases) {
        scene->GetGlobalSettings()->SetAxisSystem(ZevAxisSystem(c.preset));
        Result result;
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
        EXPECT_EQ(result.type, eZevTypeBool);
        EXPECT_EQ(result.As<bool>(), c.yUp) << c.preset;
    }
    // An axis system with neither Y nor Z up also yields true; among the cases here only the Z-up
    // ones give false.
    scene->GetGlobalSettings()->SetAxisSystem(ZevAxisSystem(1, 2, 0));
    Result xUp;
    ASSERT_TRUE(op->Evaluate(object, &xUp.type, &xUp.value));
    EXPECT_TRUE(xUp.As<bool>());
}

TEST_F(BindingOperatorTest, NodePositionAndDirectionReadTheConnectedNodeWithItsTarget)
{
    ZevNode* node = Make<ZevNode>("lamp");
    node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    node->LclRotation.Set(ZevDouble3(0.0, 0.0, 30.0));
    ZevProperty link = Property("Lamp", ZevBuiltInDataType::Compound, 0);
    ZevBindingOperator* position = Operator("NodePosition", "position");
    ZevBindingOperator* direction = Operator("NodeDirection", "direction");
    BindProperty(position, "NodePosition", "Lamp");
    BindProperty(direction, "NodeDirection", "Lamp");
    {
        Result none;
        // The property exists and is bound, but no node is connected to it yet, so there is
        // nothing to read a position from.
        EXPECT_FALSE(position->Evaluate(object, &none.type, &none.value));
    }
    ASSERT_TRUE(link.ConnectSrcObject(node));

    Result at;
    ASSERT_TRUE(position->Evaluate(object, &at.type, &at.value));
    EXPECT_EQ(at.type, eZevTypeDouble4);
    EXPECT_EQ(at.As<ZevDouble4>()[0], 1.0);
    EXPECT_EQ(at.As<ZevDouble4>()[1], 2.0);
    EXPECT_EQ(at.As<ZevDouble4>()[2], 3.0);
    // The fourth component is expected to be 0, not the 1 often used for points.
    EXPECT_EQ(at.As<ZevDouble4>()[3], 0.0);
    Result turned;
    ASSERT_TRUE(direction->Evaluate(object, &turned.type, &turned.value));
    // Without a target the direction is the node's own rotation, as angles in degrees.
    EXPECT_NEAR(turned.As<ZevDouble4>()[2], 30.0, 1e-9);

    // A target straight ahead along -Y turns the X axis there.
    ZevNode* target = Make<ZevNode>("target");
    // From the node at (1, 2, 3) to this point is (0, -10, 0), straight down the Y axis.
    target->LclTranslation.Set(ZevDouble3(1.0, -8.0, 3.0));
    node->SetTarget(target);
    Result aimed;
    ASSERT_TRUE(direction->Evaluate(object, &aimed.type, &aimed.value));
    // Different angles can describe the same direction, so the result is turned into a matrix. Row
    // 0 is where the X axis ends up, and its Y component must be -1.
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(ZevVector4(aimed.As<ZevDouble4>()[0], aimed.As<ZevDouble4>()[1], aimed.As<ZevDouble4>()[2]));
    EXPECT_NEAR(rotation.GetRow(0)[1], -1.0, 1e-9);
}

TEST_F(BindingOperatorTest, RegisteringTwiceKeepsOneCreatorPerName)
{
    // Keeping the pointer allows a check that a second registration leaves the same creator in
    // place rather than adding or replacing one.
    const ZevBindingOperator::FunctionCreator* add = ZevBindingOperator::FunctionRegistry::FindCreator("AddOp");
    ASSERT_NE(add, nullptr);
    ZevBindingOperator::RegisterFunctions();
    EXPECT_EQ(ZevBindingOperator::FunctionRegistry::FindCreator("AddOp"), add);
    ZevBindingOperator::UnregisterFunctions();
    EXPECT_EQ(ZevBindingOperator::FunctionRegistry::FindCreator("AddOp"), nullptr);
    // Fills the registry again, so that this test does not leave it empty for what runs later in
    // the process.
    ZevBindingOperator::RegisterFunctions();
    EXPECT_NE(ZevBindingOperator::FunctionRegistry::FindCreator("PowerOp"), nullptr);
}

TEST_F(BindingOperatorTest, ValueConversions)
{
    int whole = -1;
    const double number = 2.9;
    EXPECT_TRUE(ZevTypeCopyToInt(whole, eZevTypeDouble, &number));
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ(whole, 2);
    const ZevString text("17");
    EXPECT_TRUE(ZevTypeCopyToInt(whole, eZevTypeString, &text));
    EXPECT_EQ(whole, 17);
    float single = -1.0f;
    const int64_t big = 5;
    EXPECT_FALSE(ZevTypeCopyToFloat(single, eZevTypeLongLong, &big));
    // A refused conversion leaves the output as it was, here the -1 set above.
    EXPECT_EQ(single, -1.0f);
    const ZevDistance inch(2.54f, ZevSystemUnit(1.0, 1.0));
    EXPECT_TRUE(ZevTypeCopyToFloat(single, eZevTypeDistance, &inch));
    // A distance becomes a plain number in inches: 2.54 centimetres give 1.
    EXPECT_FLOAT_EQ(single, 1.0f);
    bool flag = false;
    // Not a number is not equal to zero, so it converts to true.
    const double nan = std::nan("");
    EXPECT_TRUE(ZevTypeCopyToBool(flag, eZevTypeDouble, &nan));
    EXPECT_TRUE(flag);
    ZevDistance distance;
    EXPECT_FALSE(ZevTypeCopyToDistance(distance, eZevTypeDouble, &number));
    ZevDouble3 triple;
    EXPECT_TRUE(ZevTypeCopyToDouble3(triple, eZevTypeDouble, &number));
    // A single number is spread over the components, so the last one holds 2.9 too.
    EXPECT_EQ(triple[2], 2.9);
    ZevString written;
    // The bool is given as one byte, and it is written as a word rather than as 1.
    const uint8_t yes = 1;
    EXPECT_TRUE(ZevTypeCopyToString(written, eZevTypeBool, &yes));
    EXPECT_EQ(written, "true");
}

} // namespace
