/*
 * Checks the wrapper that lets scripts use a declared class by member name and number. A test sets
 * up a sample object, gets its wrapper from the registry, looks up an ID by name and invokes it
 * with flags and arguments, then compares the result code, the variant and the state of the sample
 * itself. Values pass both ways: reads turn fields into variants, writes and arguments are
 * converted or refused, and wrapped objects are unwrapped again. Class declarations and registered
 * members belong to the class and not to one object, so they have to be in place before the
 * wrapper that is meant to show them is used.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"
#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace ScriptingTest;

namespace {

// Googletest builds a new fixture for each test, so changes to the sample's fields do not carry
// over. Tests set Sample directly and observe it through Script, or the other way round.
class DispatchWrapperTest : public ::testing::Test
{
protected:
  std::shared_ptr<TSample> Sample = std::make_shared<TSample>();
  // Has to follow Sample, because its initializer wraps that object and members are initialized in
  // order of declaration.
  IDispatchPtr Script = TDispatchWrapperRegistry::GetDispatchWrapper(Sample);
};

// A class with two default indexed properties served by accessors.
class TIndexedSample : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The local static makes the registration run once, on the first call; later calls return the
    // same metadata.
    static const TClassMeta& meta =
      TClassBuilder<TIndexedSample>("TScriptingIndexedSample", nullptr).Field("Size", &TIndexedSample::Size).Register();
    return meta;
  }

  // Size is the one member declared in the metadata. Items is left out, so scripts reach it
  // through the accessors that a test registers.
  std::int32_t Size = 3;
  std::vector<std::string> Items{"zero", "one", "two"};
};

// Forces the registration during static initialization, before a test here uses the class. Nothing
// reads the reference, hence maybe_unused.
[[maybe_unused]] const TClassMeta& DeclaredIndexedSample = TIndexedSample::ClassMeta();

// A class whose property getter raises.
class TRaisingSample : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TRaisingSample>("TScriptingRaisingSample", nullptr)
                                      .Property("Broken", &TRaisingSample::GetBroken)
                                      .Register();
    return meta;
  }

  // The exception's class name and text are what the test expects to find again in the script's
  // error data.
  std::int32_t GetBroken() { throw ESampleError("the property failed"); }
};

[[maybe_unused]] const TClassMeta& DeclaredRaisingSample = TRaisingSample::ClassMeta();

// Gives scripts indexed access to Items. It holds no state: the instance comes with the call, so
// one class can serve properties under different names.
class TItemAccessor : public TIndexedPropertyAccessor
{
public:
  void SetValue(IInterface& instance, const Variant& index, const Variant& value) const override
  {
    // The bounds check is in at(), which throws for an index past the end. A negative index
    // becomes a huge unsigned number in the cast and throws too. An instance of another class
    // makes the reference cast throw.
    dynamic_cast<TIndexedSample&>(instance).Items.at(static_cast<std::size_t>(index.AsInteger())) = value.AsString();
  }
  Variant GetValue(IInterface& instance, const Variant& index) const override
  {
    return Variant(dynamic_cast<TIndexedSample&>(instance).Items.at(static_cast<std::size_t>(index.AsInteger())));
  }
  // Marks the property as a candidate for the default member, DISPID_VALUE. Both properties
  // registered below say yes, and the order of registration decides between them.
  bool IsDefault() const override { return true; }
};

} // namespace

TEST_F(DispatchWrapperTest, MembersAreNumberedFromOneAndNamesIgnoreCase)
{
  // Looks behind the interface at the wrapper's own member list, to compare its order with the IDs
  // given out by name. Script keeps the wrapper alive after the temporary pointer is gone.
  const auto& members = std::dynamic_pointer_cast<TDispatchWrapper>(Script)->MemberList().Members();
  // Keeps the comparison below from passing on an empty or nearly empty list.
  ASSERT_GT(members.size(), 10u);
  std::vector<DISPID> ids;
  for (const TMemberData& member : members)
    ids.push_back(IDOf(*Script, member.Alias));
  std::vector<DISPID> expected(members.size());
  // Fills in 1, 2, 3 and so on up to the list's size, so a gap, a repeat or a different order in
  // the IDs fails.
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(ids, expected);

  // Wraps a second object of the same class: a name has the same number on both, whichever
  // spelling is used.
  const IDispatchPtr other = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TSample>());
  for (const char* name : {"Name", "name", "NAME", "add", "LINES"})
    EXPECT_EQ(IDOf(*other, name), IDOf(*Script, name)) << name;
  EXPECT_EQ(IDOf(*Script, "Name"), IDOf(*Script, "nAmE"));
}

TEST_F(DispatchWrapperTest, NamesItDoesNotKnowAndParameterNamesAreUnknown)
{
  // The 42 is a marker that no expected answer has, so finding DISPID_UNKNOWN afterwards proves
  // that the lookup wrote the slot.
  DISPID ids[2] = {42, 42};
  const std::string unknown[] = {"Nope"};
  EXPECT_EQ(Script->GetIDsOfNames(unknown, std::span<DISPID>(ids, 1)), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);

  // Join is a member and the second entry names one of its parameters. Parameter names get no ID,
  // which fits the refusal of named arguments further down.
  const std::string withParameter[] = {"Join", "a"};
  EXPECT_EQ(Script->GetIDsOfNames(withParameter, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(DispatchWrapperTest, PropertiesReadAsTheirOwnVariantKinds)
{
  Sample->Name = "build";
  Sample->Count = 3;
  Sample->Enabled = true;
  Sample->Shade = TShade::shDark;
  Sample->Ratio = 0.5;
  Sample->Stamp = 45000.25;
  Sample->Big = std::int64_t{1} << 40;
  Sample->Any = Variant("anything");
  // An enumeration reads as its number, so shDark is 1. The value 2 to the power of 40 does not
  // fit 32 bits and needs varInt64, and Any reports the kind of the value it holds.
  const struct
  {
    const char* Name;
    TVarType Type;
    Variant Value;
  } cases[] = {
    {"Name", varUString, Variant("build")},
    {"Count", varInteger, Variant(3)},
    {"Enabled", varBoolean, Variant(true)},
    {"Shade", varInteger, Variant(1)},
    {"Ratio", varDouble, Variant(0.5)},
    {"Stamp", varDate, Variant::FromDate(45000.25)},
    {"Big", varInt64, Variant(std::int64_t{1} << 40)},
    {"Any", varUString, Variant("anything")},
    {"Fixed", varUString, Variant("fixed")},
  };
  for (const auto& c : cases) {
    const TCall call = Get(*Script, c.Name);
    ASSERT_EQ(call.Code, S_OK) << c.Name;
    // The kind is checked apart from the value, so a date that came back as a plain double
    // 45000.25 would fail here.
    EXPECT_EQ(call.Result.VarType(), c.Type) << c.Name;
    EXPECT_EQ(call.Result, c.Value) << c.Name;
  }
}

TEST_F(DispatchWrapperTest, PropertyWritesConvertOrAreRefused)
{
  const auto other = std::make_shared<TSample>();
  const Variant otherScript(TDispatchWrapperRegistry::GetDispatchWrapper(other));
  // The rows run in order on one sample, so each refused write follows an accepted one and the
  // checks after the loop can tell whether it changed anything. A value of the wrong kind is a
  // type mismatch, while a conversion that raises is an exception.
  const struct
  {
    const char* Name;
    Variant Value;
    HRESULT Code;
  } cases[] = {
    {"Name", Variant(5), S_OK},
    {"Count", Variant("12"), S_OK},
    {"Enabled", Variant(1), S_OK},
    {"Shade", Variant(2), S_OK},
    {"Shade", Variant(7), DISP_E_TYPEMISMATCH},     // no such value
    {"Fixed", Variant("x"), DISP_E_TYPEMISMATCH},   // read only
    {"Ratio", Variant(), DISP_E_TYPEMISMATCH},      // Empty fits only objects and variants
    {"Lines", Variant("x"), DISP_E_TYPEMISMATCH},   // changed through its own script object
    {"Count", Variant("twelve"), DISP_E_EXCEPTION}, // the conversion raises
    {"Limit", Variant(std::int64_t{4294967295}), S_OK},
    {"Limit", Variant(-1), DISP_E_EXCEPTION}, // outside the unsigned type: refused, not wrapped
    {"Limit", Variant(std::int64_t{1} << 32), DISP_E_EXCEPTION},
    {"Any", Variant(), S_OK},
    {"Child", otherScript, S_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Put(*Script, c.Name, c.Value).Code, c.Code) << c.Name << " = " << VarToStr(c.Value);
  EXPECT_EQ(Sample->Name, "5");
  // The 12 came from the text "12"; the later "twelve" was refused and left it alone.
  EXPECT_EQ(Sample->Count, 12);
  EXPECT_TRUE(Sample->Enabled);
  EXPECT_EQ(Sample->Shade, TShade::shDim);
  // The largest 32-bit unsigned number, 4294967295, was accepted first. Then -1 and 4294967296,
  // one past each end of the range, were refused.
  EXPECT_EQ(Sample->Limit, 4294967295u) << "a refused number leaves the property as it was";
  EXPECT_EQ(Sample->Child, other) << "a script object stands for the object it wraps";

  // A null script object clears the reference, which is how a script assigns Nothing.
  EXPECT_EQ(Put(*Script, "Child", Variant(IDispatchPtr())).Code, S_OK);
  EXPECT_EQ(Sample->Child, nullptr);
}

TEST_F(DispatchWrapperTest, ArgumentsMustMatchTheParameters)
{
  // Arguments are matched more strictly than property writes: Count accepts the text "12", but Add
  // refuses "2". Half refuses the integer 3 yet takes a date, whose 3.0 gives 1.5.
  const struct
  {
    const char* Method;
    std::vector<Variant> Args;
    HRESULT Code;
    Variant Result;
  } cases[] = {
    {"Add", {Variant(2), Variant(std::int16_t{3})}, S_OK, Variant(5)},
    {"Add", {Variant(std::int16_t{2}), Variant(3)}, S_OK, Variant(5)},                // integers of any width fit
    {"Add", {Variant(std::uint8_t{2}), Variant(std::uint16_t{3})}, S_OK, Variant(5)}, // and sign: mbOK is a byte
    {"Add", {Variant(2)}, DISP_E_BADPARAMCOUNT, {}},
    {"Add", {Variant("2"), Variant(3)}, DISP_E_TYPEMISMATCH, {}},
    {"Join", {Variant(1), Variant("a")}, DISP_E_TYPEMISMATCH, {}},
    {"Join", {Variant("a"), Variant("b")}, S_OK, Variant("ab")},
    {"Half", {Variant(3)}, DISP_E_TYPEMISMATCH, {}},
    {"Half", {Variant::FromDate(3.0)}, S_OK, Variant(1.5)},
    {"Add", {}, DISP_E_EXCEPTION, {}}, // without arguments the method itself raises
  };
  for (const auto& c : cases) {
    const TCall call = CallMethod(*Script, c.Method, c.Args);
    EXPECT_EQ(call.Code, c.Code) << c.Method << " with " << c.Args.size() << " arguments";
    // Rows that expect a failure carry an empty Result as filler, so the result is compared for
    // successful calls alone.
    if (c.Code == S_OK) {
      EXPECT_EQ(call.Result, c.Result) << c.Method;
    }
  }
}

TEST_F(DispatchWrapperTest, ARaisingMemberIsAScriptErrorWithItsMessageAndClass)
{
  const TCall call = CallMethod(*Script, "Fail");
  EXPECT_EQ(call.Code, DISP_E_EXCEPTION);
  // The exception stays inside the wrapper and becomes error data: the code 9999, the message as
  // description and the exception's class name as source.
  EXPECT_EQ(call.Excep.Code, 9999);
  EXPECT_EQ(call.Excep.Description, "the sample failed");
  EXPECT_EQ(call.Excep.Source, "ESampleError");
}

TEST(DispatchWrapperProperties, ARaisingGetterIsAScriptErrorWhicheverWayItIsRead)
{
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TRaisingSample>());
  // An engine may send both flags together when the script's syntax does not tell a call from a
  // read, so the getter has to fail in the same way on each path.
  const TDispatchFlags reads[] = {DISPATCH_PROPERTYGET, DISPATCH_METHOD, DISPATCH_METHOD | DISPATCH_PROPERTYGET};
  for (const TDispatchFlags flags : reads) {
    const TCall call = Invoke(*script, IDOf(*script, "Broken"), flags);
    EXPECT_EQ(call.Code, DISP_E_EXCEPTION) << flags;
    EXPECT_EQ(call.Excep.Code, 9999) << flags;
    EXPECT_EQ(call.Excep.Description, "the property failed") << flags;
    EXPECT_EQ(call.Excep.Source, "ESampleError") << flags;
  }
}

// A read replaces whatever the caller's variant held before.
TEST_F(DispatchWrapperTest, AReadReplacesTheValueTheResultHeld)
{
  Sample->Count = 7;
  Sample->Enabled = true;
  // Before holds a different kind from the one read: text, an object and a double. A result that
  // kept the old kind, or converted into it, would fail the type check.
  const struct
  {
    const char* Name;
    Variant Before;
    Variant After;
  } cases[] = {
    {"Count", Variant("some earlier text"), Variant(7)},
    {"Enabled", Variant(IDispatchPtr(Script)), Variant(true)},
    {"Count", Variant(2.5), Variant(7)},
  };
  for (const auto& c : cases) {
    Variant result = c.Before;
    TDispParams none;
    // The last pointers, for error data, may be null here since the read is expected to succeed.
    ASSERT_EQ(Script->Invoke(IDOf(*Script, c.Name), DISPATCH_PROPERTYGET, none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.VarType(), c.After.VarType()) << c.Name;
    EXPECT_EQ(result, c.After) << c.Name;
  }
}

TEST_F(DispatchWrapperTest, ObjectsComeWrappedAndANullObjectIsNothing)
{
  // The sample starts without a child. Method and property both give a dispatch variant with a
  // null pointer, and passing that variant back to NameOf arrives as a null object, hence "none".
  TCall call = CallMethod(*Script, "GetChild");
  ASSERT_EQ(call.Code, S_OK);
  EXPECT_EQ(call.Result.VarType(), varDispatch);
  EXPECT_EQ(call.Result.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*Script, "Child").Result.AsDispatch(), nullptr);
  EXPECT_EQ(CallMethod(*Script, "NameOf", {call.Result}).Result, Variant("none"));

  // The child is set on the engine object after Script was made, and the next call sees it, so the
  // wrapper reads the live object and not a copy.
  Sample->Child = std::make_shared<TSample>();
  Sample->Child->Name = "child";
  call = CallMethod(*Script, "GetChild");
  const IDispatchPtr child = call.Result.AsDispatch();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Get(*child, "name").Result, Variant("child"));
  EXPECT_EQ(CallMethod(*Script, "NameOf", {call.Result}).Result, Variant("child"));
  // Unwrapping leads back to the very same object, compared by pointer, not to an equal one.
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(call.Result), Sample->Child);
}

TEST_F(DispatchWrapperTest, ProceduresGiveNullAndByReferenceArgumentsComeBack)
{
  // Call.Args holds the arguments as they stand after the call, so the by-reference 41 comes back
  // as 42. The procedure itself has no result and gives Null.
  const TCall call = CallMethod(*Script, "Increment", {Variant(41)});
  ASSERT_EQ(call.Code, S_OK);
  EXPECT_TRUE(call.Result.IsNull());
  EXPECT_EQ(call.Args[0], Variant(42));

  const TCall join = CallMethod(*Script, "Join", {Variant("a"), Variant("b")});
  EXPECT_EQ(join.Args[0], Variant("a")) << "by-value arguments stay as the script passed them";
}

TEST_F(DispatchWrapperTest, ScriptRoutinesTakeTheWholeArgumentArray)
{
  // The routine's declared name comes first and the name scripts use second, so Mark is called as
  // MarkAll and Tally as TallyUp.
  TDispatchWrapperRegistry::RegisterScriptProc(TSample::ClassMeta(), "Mark", "MarkAll");
  TDispatchWrapperRegistry::RegisterScriptFunction(TSample::ClassMeta(), "Tally", "TallyUp");
  // Asks for the wrapper again, because the fixture's Script was obtained before the two
  // registrations.
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(Sample);

  const TCall marked = CallMethod(*script, "MarkAll", {Variant("a"), Variant(1)});
  ASSERT_EQ(marked.Code, S_OK);
  EXPECT_TRUE(marked.Result.IsNull());
  // The routine changes the array in place and the changes come back: "a" becomes "a!" and the
  // number 1 becomes the text "1!". TallyUp likewise takes three arguments of mixed kinds and
  // gives 3.
  EXPECT_EQ(marked.Args, (std::vector<Variant>{Variant("a!"), Variant("1!")}));
  EXPECT_EQ(CallMethod(*script, "tallyup", {Variant(1), Variant("x"), Variant(2.5)}).Result, Variant(3));

  // Join takes two text parameters and not an argument array, and registering it as a script
  // routine raises at once, before a script could call it.
  EXPECT_THROW(TDispatchWrapperRegistry::RegisterScriptProc(TSample::ClassMeta(), "Join", "JoinAll"), Exception);
}

TEST_F(DispatchWrapperTest, TheMemberKindTellsPropertiesFromMethods)
{
  EXPECT_EQ(Script->GetMemberKind(IDOf(*Script, "Name")), TDispMemberKind::dmkProperty);
  EXPECT_EQ(Script->GetMemberKind(IDOf(*Script, "Add")), TDispMemberKind::dmkMethod);
  // A number past the members gives the unknown kind as an answer, not an error.
  EXPECT_EQ(Script->GetMemberKind(999), TDispMemberKind::dmkUnknown);
  // An accessor's property takes its index; the default member is one.
  const IDispatchPtr lines = Get(*Script, "Lines").Result.AsDispatch();
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->GetMemberKind(IDOf(*lines, "Values")), TDispMemberKind::dmkIndexedProperty);
  EXPECT_EQ(lines->GetMemberKind(DISPID_VALUE), TDispMemberKind::dmkIndexedProperty);
  EXPECT_EQ(lines->GetMemberKind(IDOf(*lines, "Count")), TDispMemberKind::dmkProperty);
}

TEST_F(DispatchWrapperTest, TheFlagsChooseThePath)
{
  const DISPID add = IDOf(*Script, "Add");
  EXPECT_EQ(Invoke(*Script, DISPID_UNKNOWN, DISPATCH_METHOD).Code, DISP_E_MEMBERNOTFOUND);
  // The member exists this time, but 0x10 is neither a method call, a read nor a write, so no path
  // takes it.
  EXPECT_EQ(Invoke(*Script, add, 0x10).Code, DISP_E_MEMBERNOTFOUND);
  // A write to a method fails differently, with E_FAIL, because both the member and the flag are
  // known but do not go together.
  EXPECT_EQ(Invoke(*Script, add, DISPATCH_PROPERTYPUT, {Variant(1)}).Code, E_FAIL);
  EXPECT_EQ(Invoke(*Script, add, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(1), Variant(2)}).Result, Variant(3));

  Variant args[] = {Variant(1), Variant(2)};
  const DISPID named[] = {7};
  // The named list alone causes the refusal: the two values would suit Add, as the call before
  // showed.
  TDispParams params{args, named};
  EXPECT_EQ(Script->Invoke(add, DISPATCH_METHOD, params, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
}

TEST(DispatchWrapperComponents, OwnedComponentsAreNumberedAfterTheMembers)
{
  // The components are added and named before the wrapper is made, since their names become its
  // members.
  const auto owner = std::make_shared<TOwner>();
  for (const char* name : {"A", "B", "C"}) {
    owner->Components.push_back(std::make_shared<TSample>());
    owner->Components.back()->Name = name;
  }
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(owner);
  // P1 and P5 keep their member numbers, and the components follow from 7 in list order: position
  // 0 is A with 7, position 2 is C with 9.
  for (const auto& [name, id] : {std::pair{"P1", 1}, {"P5", 5}, {"a", 7}, {"B", 8}, {"c", 9}})
    EXPECT_EQ(IDOf(*script, name), id) << name;

  const IDispatchPtr b = Get(*script, "B").Result.AsDispatch();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Get(*b, "Name").Result, Variant("B"));
  EXPECT_EQ(script->GetMemberKind(9), TDispMemberKind::dmkProperty);
  // Number 6 lies between the members and the components and 10 just past the last component, so
  // the two reads check both ends of the component range.
  EXPECT_EQ(Invoke(*script, 6, DISPATCH_PROPERTYGET).Code, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Invoke(*script, 10, DISPATCH_PROPERTYGET).Code, DISP_E_MEMBERNOTFOUND);
  // A component can be read as a property but not replaced by a script.
  EXPECT_EQ(Put(*script, "A", Variant(1)).Code, E_FAIL);
}

TEST(DispatchWrapperIndexedProperties, TheFirstDefaultIndexedPropertyIsMemberZero)
{
  const TClassMeta& meta = TIndexedSample::ClassMeta();
  // Item is registered first and so becomes member 0. Other also calls itself default but gets an
  // ordinary number, 2, after Size with 1.
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(meta, "Item", std::make_shared<TItemAccessor>());
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(meta, "Other", std::make_shared<TItemAccessor>());
  const auto sample = std::make_shared<TIndexedSample>();
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(sample);

  EXPECT_EQ(IDOf(*script, "item"), DISPID_VALUE);
  EXPECT_EQ(IDOf(*script, "Other"), 2);
  EXPECT_EQ(Invoke(*script, DISPID_VALUE, DISPATCH_PROPERTYGET, {Variant(1)}).Result, Variant("one"));
  // Without an index the read finds no member, whereas the write without one at the end gives
  // E_FAIL.
  EXPECT_EQ(Invoke(*script, DISPID_VALUE, DISPATCH_PROPERTYGET).Code, DISP_E_MEMBERNOTFOUND);
  // The value comes first and the index list after it, so this stores TWO at index 2. Item and
  // Other share the same Items, which the sample then shows directly.
  EXPECT_EQ(Put(*script, "Other", Variant("TWO"), {Variant(2)}).Code, S_OK);
  EXPECT_EQ(sample->Items[2], "TWO");
  EXPECT_EQ(Put(*script, "Item", Variant("x")).Code, E_FAIL) << "an indexed property needs its index";
}
