/*
 * Checks the base class for objects that scripts call by name or number, using a small sample
 * object built on it. A name is looked up in a static member table and gives a number; Invoke
 * takes that number with flags and arguments in OLE order, and the base hands them to
 * CallMethodOrGet or CallPut in script order. Errors raised by a member go through ReportRaised
 * and become a result code with a description. The member tables are also checked alone, both for
 * lookup and for the faults they can report.
 */
#include "Platform/Kavlo.Platform.ScriptObject.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Platform;

namespace {

// The error a member of the sample raises; a layer reports it as the script's error.
class ESampleError : public Exception
{
public:
  using Exception::Exception;
};

// The error that says a member was given too many arguments.
class ESampleArgumentCount : public ESampleError
{
public:
  ESampleArgumentCount() : ESampleError("wrong number of arguments") {}
};

// Item has the number of the default member, the one used when an object is indexed directly. The
// names after Join count on from 1, so Twice is 2 and Fail is 6.
enum class TSampleMember : DISPID { Item = DISPID_VALUE, Join = 1, Twice, Child, Label, Swap, Fail };

// Names stand in lower case, since a lookup ignores the case asked for and a capital here counts
// as a fault of the table.
constexpr TScriptMember SampleMembers[] = {
  ScriptProperty("item", TSampleMember::Item),
  ScriptMethod("join", TSampleMember::Join),
  ScriptMethod("twice", TSampleMember::Twice),
  ScriptProperty("child", TSampleMember::Child),
  ScriptIndexedProperty("label", TSampleMember::Label),
  ScriptMethod("swap", TSampleMember::Swap),
  ScriptMethod("fail", TSampleMember::Fail),
};
const TScriptMemberTable SampleMemberTable("test sample object", SampleMembers);

// A script object over the shared base that records what its members get.
// Item(i) is "item" & i; Join joins its arguments with "|"; Twice doubles
// them in place; Child (no arguments: it raises when given any) gives
// another sample; Label is an indexed property to write, with its index;
// Swap swaps its two arguments in place; Fail raises.
class TSample : public TScriptObject
{
public:
  std::string Label;
  std::vector<Variant> LabelIndex;

protected:
  const TScriptMemberTable& MemberTable() const override { return SampleMemberTable; }

  // The arguments arrive first to last. A member may change them in place, but the caller sees the
  // changes only if writeBack is set.
  HRESULT CallMethodOrGet(DISPID member, std::span<Variant> args, bool /*namedArgs*/, Variant& result,
                          bool& writeBack) override
  {
    switch (static_cast<TSampleMember>(member)) {
    case TSampleMember::Item:
      result = Variant("item" + (args.empty() ? std::string() : args[0].AsString()));
      return S_OK;
    case TSampleMember::Join: {
      std::string joined;
      for (const Variant& arg : args)
        joined += (joined.empty() ? "" : "|") + arg.AsString();
      result = Variant(joined);
      return S_OK;
    }
    case TSampleMember::Twice:
      for (Variant& arg : args)
        arg = Variant(2 * arg.AsInteger());
      // Without this the caller would keep 1 and 5 instead of getting 2 and 10.
      writeBack = true;
      return S_OK;
    case TSampleMember::Child:
      // Because any argument raises here, a Child(7) that gives "item7" proves that the 7 went to
      // the object Child returned.
      if (!args.empty())
        throw ESampleArgumentCount();
      result = Variant(IDispatchPtr(std::make_shared<TSample>()));
      return S_OK;
    case TSampleMember::Label:
      result = Variant(Label);
      return S_OK;
    case TSampleMember::Swap:
      // Needs two arguments; the callers here pass exactly two.
      std::swap(args[0], args[1]);
      return S_OK; // no write-back asked for
    case TSampleMember::Fail:
      throw ESampleError("the member failed");
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
  }

  // The value comes apart from the index: for k1, k2, v the value is v and the index holds k1 and
  // k2.
  HRESULT CallPut(DISPID member, const Variant& value, std::span<const Variant> index) override
  {
    if (static_cast<TSampleMember>(member) != TSampleMember::Label)
      return E_FAIL;
    Label = value.AsString();
    // Replaces the former index, so a later write without one leaves it empty.
    LabelIndex.assign(index.begin(), index.end());
    return S_OK;
  }

  // Must be called while an exception is being handled, because it throws that exception again to
  // find its type. An ESampleError, or a type derived from it, becomes a result code; another type
  // leaves this method and travels on to the caller.
  HRESULT ReportRaised(TExcepInfo* excepInfo) override
  {
    try {
      throw;
    } catch (const ESampleError& error) {
      // The caller may pass no place for the details and still gets the code.
      if (excepInfo)
        excepInfo->Description = error.Message();
      return DISP_E_EXCEPTION;
    }
  }
};

// What one call left behind, gathered so that a test can check any part of it.
struct TCall
{
  HRESULT Code = S_OK;
  Variant Result;
  TExcepInfo Excep;
  std::vector<Variant> Args; // first to last, after the call
};

// Invokes with the arguments first to last, laid out as OLE passes them.
TCall Invoke(IDispatch& object, TSampleMember member, TDispatchFlags flags, std::vector<Variant> args = {})
{
  // OLE passes the last argument first: Join("a", "b", "c") travels as c, b, a.
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  TDispParams params;
  params.Args = reversed;
  TCall call;
  call.Code = object.Invoke(static_cast<DISPID>(member), flags, params, &call.Result, &call.Excep, nullptr);
  // Changed arguments are written into this same vector, so it is read after the call and turned
  // round once more.
  call.Args.assign(reversed.rbegin(), reversed.rend());
  return call;
}

TEST(ScriptObject, NamesResolveInAnyCaseThroughTheTableAndTheFirstUnknownNameEndsTheCall)
{
  TSample sample;
  const struct
  {
    std::vector<std::string> Names;
    HRESULT Code;
    std::vector<DISPID> Ids;
  } cases[] = {
    {{"Join"}, S_OK, {1}},
    {{"JOIN"}, S_OK, {1}},
    {{"item"}, S_OK, {DISPID_VALUE}},
    {{"Nope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    {{"Join", "Nope", "Twice"}, DISP_E_UNKNOWNNAME, {1, DISPID_UNKNOWN, DISPID_UNKNOWN}},
    {{}, DISP_E_UNKNOWNNAME, {}},
  };
  for (const auto& c : cases) {
    // The filler 12345 shows that every slot is written. For Join, Nope, Twice the search stops at
    // Nope, so Twice also comes back unknown although the table has it.
    std::vector<DISPID> ids(c.Names.size(), 12345);
    EXPECT_EQ(sample.GetIDsOfNames(c.Names, ids), c.Code) << testing::PrintToString(c.Names);
    EXPECT_EQ(ids, c.Ids) << testing::PrintToString(c.Names);
  }
  EXPECT_EQ(sample.GetMemberKind(static_cast<DISPID>(TSampleMember::Child)), TDispMemberKind::dmkProperty);
  EXPECT_EQ(sample.GetMemberKind(static_cast<DISPID>(TSampleMember::Join)), TDispMemberKind::dmkMethod);
  EXPECT_EQ(sample.GetMemberKind(99), TDispMemberKind::dmkUnknown);
}

TEST(ScriptObject, MembersGetTheArgumentsInScriptOrderAndGiveChangedOnesBackOnlyWhenTheyAsk)
{
  TSample sample;
  EXPECT_EQ(Invoke(sample, TSampleMember::Join, DISPATCH_METHOD, {Variant("a"), Variant("b"), Variant("c")}).Result,
            Variant("a|b|c"));
  // OLE callers that cannot tell a method call from a property read send both flags; a method must
  // still answer.
  EXPECT_EQ(Invoke(sample, TSampleMember::Join, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant("x")}).Result,
            Variant("x"));

  const TCall twice = Invoke(sample, TSampleMember::Twice, DISPATCH_METHOD, {Variant(1), Variant(5)});
  EXPECT_EQ(twice.Args, (std::vector<Variant>{Variant(2), Variant(10)}));
  // Swap did exchange the two inside the call but left writeBack unset, so the caller still has 1
  // and 2.
  const TCall swap = Invoke(sample, TSampleMember::Swap, DISPATCH_METHOD, {Variant(1), Variant(2)});
  EXPECT_EQ(swap.Args, (std::vector<Variant>{Variant(1), Variant(2)}));
}

TEST(ScriptObject, APutGivesTheValueAndTheIndexInScriptOrder)
{
  TSample sample;
  EXPECT_EQ(
    Invoke(sample, TSampleMember::Label, DISPATCH_PROPERTYPUT, {Variant("k1"), Variant("k2"), Variant("v")}).Code,
    S_OK);
  EXPECT_EQ(sample.Label, "v");
  EXPECT_EQ(sample.LabelIndex, (std::vector<Variant>{Variant("k1"), Variant("k2")}));
  // A put by reference is handled like a plain put.
  EXPECT_EQ(Invoke(sample, TSampleMember::Label, DISPATCH_PROPERTYPUTREF, {Variant("w")}).Code, S_OK);
  EXPECT_EQ(sample.Label, "w");
  EXPECT_TRUE(sample.LabelIndex.empty());
  // With no arguments there is no value to store.
  EXPECT_EQ(Invoke(sample, TSampleMember::Label, DISPATCH_PROPERTYPUT).Code, DISP_E_BADPARAMCOUNT);
}

TEST(ScriptObject, CallsThatNameNoMemberOrMixReadAndWriteAreRefused)
{
  TSample sample;
  TDispParams params;
  EXPECT_EQ(sample.Invoke(DISPID_UNKNOWN, DISPATCH_METHOD, params, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // Label can be both read and written, so the refusal comes from the mixed flags and not from the
  // member.
  EXPECT_EQ(Invoke(sample, TSampleMember::Label, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {Variant(1)}).Code,
            DISP_E_MEMBERNOTFOUND);
  // Without any flag there is nothing to do, even for a known member.
  EXPECT_EQ(Invoke(sample, TSampleMember::Join, 0).Code, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(sample.Invoke(static_cast<DISPID>(TSampleMember::Join), DISPATCH_METHOD, params, nullptr, nullptr, nullptr),
            S_OK)
    << "the result may be left out";
}

TEST(ScriptObject, AnErrorOfTheLayerIsReportedAndOthersPassOn)
{
  TSample sample;
  const TCall failed = Invoke(sample, TSampleMember::Fail, DISPATCH_METHOD);
  EXPECT_EQ(failed.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(failed.Excep.Description, "the member failed");
  // The result stays an empty Variant, so a caller cannot take an old or partial value for an
  // answer.
  EXPECT_EQ(failed.Result, Variant()) << "no result on failure";
}

TEST(ScriptObject, APropertyReadWithArgumentsIndexesTheValueItGives)
{
  TSample sample;
  // Child is read without arguments, and the 7 then goes to the default member of the new sample:
  // Item(7) gives "item7".
  EXPECT_EQ(Invoke(sample, TSampleMember::Child, DISPATCH_PROPERTYGET, {Variant(7)}).Result, Variant("item7"));
  EXPECT_EQ(Invoke(sample, TSampleMember::Child, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(3)}).Result,
            Variant("item3"));
  // Label is declared as indexed, so the argument belongs to the property and is not applied to
  // the string it gives.
  EXPECT_EQ(Invoke(sample, TSampleMember::Label, DISPATCH_PROPERTYGET, {Variant(1)}).Code, S_OK)
    << "an indexed property gets its index";
  EXPECT_EQ(Invoke(sample, TSampleMember::Item, DISPATCH_PROPERTYGET, {Variant(2)}).Result, Variant("item2"))
    << "so does the default member";
}

TEST(ScriptMemberTable, LooksNamesUpInAnyCaseAndRegistersItself)
{
  EXPECT_EQ(SampleMemberTable.NumberOf("TWICE"), 2);
  // Only case is ignored; a trailing space makes it another name.
  EXPECT_EQ(SampleMemberTable.NumberOf("twice "), DISPID_UNKNOWN);
  EXPECT_EQ(SampleMemberTable.KindOf(DISPID_VALUE), TDispMemberKind::dmkProperty);
  EXPECT_EQ(SampleMemberTable.KindOf(-77), TDispMemberKind::dmkUnknown);
  // The list holds addresses of tables, so this one is found by identity and not by its contents.
  const std::vector<const TScriptMemberTable*> all = TScriptMemberTable::All();
  EXPECT_NE(std::ranges::find(all, &SampleMemberTable), all.end());
}

enum class TFaultyMember : DISPID { First = 1, Second };

// Two names for one number are allowed as long as both have the same kind.
constexpr TScriptMember SoundMembers[] = {ScriptMethod("first", TFaultyMember::First),
                                          ScriptMethod("alias_of_first", TFaultyMember::First)};
constexpr TScriptMember UpperCaseMembers[] = {ScriptMethod("First", TFaultyMember::First)};
constexpr TScriptMember EmptyNameMembers[] = {ScriptMethod("", TFaultyMember::First)};
// One name for two numbers is a fault, since a lookup could give only one of them.
constexpr TScriptMember TwiceNamedMembers[] = {ScriptMethod("first", TFaultyMember::First),
                                               ScriptProperty("first", TFaultyMember::Second)};
// One number with two kinds is a fault, since KindOf has a single answer for each number.
constexpr TScriptMember TwoKindsMembers[] = {ScriptMethod("first", TFaultyMember::First),
                                             ScriptProperty("second", TFaultyMember::First)};
// Building a faulty table raises nothing; its faults come out when ScriptMemberTableFaults is
// asked.
const TScriptMemberTable SoundTable("sound", SoundMembers);
const TScriptMemberTable UpperCaseTable("upper", UpperCaseMembers);
const TScriptMemberTable EmptyNameTable("empty", EmptyNameMembers);
const TScriptMemberTable TwiceNamedTable("twice", TwiceNamedMembers);
const TScriptMemberTable TwoKindsTable("kinds", TwoKindsMembers);

TEST(ScriptMemberTable, FaultsNameTheTableAndWhatIsWrong)
{
  const struct
  {
    const TScriptMemberTable& Table;
    // The full messages in order; an empty list means a sound table. For "kinds", the message
    // names "second", the entry whose kind disagrees with the earlier one for number 1.
    std::vector<std::string> Faults;
  } cases[] = {
    {SoundTable, {}},
    {UpperCaseTable, {"upper: the member name \"First\" is not in lower case"}},
    {EmptyNameTable, {"empty: a member name is empty"}},
    {TwiceNamedTable, {"twice: the member name \"first\" is listed twice"}},
    {TwoKindsTable, {"kinds: the member number 1 (\"second\") is both a property and a method"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScriptMemberTableFaults(c.Table), c.Faults) << c.Table.Owner();
}

} // namespace
