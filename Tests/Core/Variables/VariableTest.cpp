/*
 * Follows a variable from its definition to its run-time value: conversion by type, text forms,
 * resets, the environment, cloning, proxies and storage. Two texts matter throughout, the default
 * given by design and the value, which is set at run time or filled by a reset from the default.
 * Variables made by NewVariable stand alone, while those added to a namespace get from it the
 * expander that resolves references such as %ROOT%. Many failures are compared by their message,
 * so the wording is part of what is checked.
 */
#include "VariablesTestSupport.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace VariablesTest;
using Platform::Variant;

namespace {

// Makes a variable that belongs to no namespace, so its full name begins with a bare dot and it
// has no expander of its own.
std::shared_ptr<TVariable> NewVariable(const std::string& name, TVariableType type)
{
  auto variable = std::make_shared<TVariable>();
  variable->SetName(name);
  variable->SetVariableType(type);
  return variable;
}

// Gives the message of the E that the action throws. If nothing is thrown it gives "no exception",
// so a missing failure shows as a wrong text in the comparison; an exception of another type
// passes through.
template <class E>
std::string MessageOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  }
  return "no exception";
}

// A script's date object answering the getter calls of its parts.
class TScriptDate : public Platform::IDispatch
{
public:
  // Looks at the first name only and gives its index in Members plus one: "getMonth" stands at
  // index 1 and gets the id 2. Invoke takes the one off again.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override
  {
    for (std::size_t i = 0; i < std::size(Members); ++i)
      if (names[0] == Members[i])
        return ids[0] = static_cast<Platform::DISPID>(i + 1), Platform::S_OK;
    return ids[0] = Platform::DISPID_UNKNOWN, Platform::DISP_E_UNKNOWNNAME;
  }

  Platform::TDispMemberKind GetMemberKind(Platform::DISPID) override { return Platform::TDispMemberKind::dmkMethod; }

  // Takes the ids 1 to 7 that GetIDsOfNames hands out; any other id would index outside the
  // values. It writes through result without testing it, so the caller has to pass one.
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags, Platform::TDispParams&, Variant* result,
                           Platform::TExcepInfo*, std::uint32_t*) override
  {
    // 2024-03-05 06:07:08.009, months counted from 0.
    static constexpr int values[] = {5, 2, 2024, 6, 7, 8, 9};
    *result = Variant(values[member - 1]);
    return Platform::S_OK;
  }

private:
  // The order must match that of the values in Invoke: "getMonth" is second here, and the second
  // value there is 2, which means March.
  static constexpr const char* Members[] = {"getDate",    "getMonth",   "getFullYear",    "getHours",
                                            "getMinutes", "getSeconds", "getMilliseconds"};
};

// A project as variables see it: its namespace and its algorithm.
class TFakeProject : public TSerializableObject, public IVariableProject
{
public:
  IVariableNameSpacePtr GetVariables() override { return Variables; }
  // Differs from the Blowfish that a variable without a project uses, so a test can tell where the
  // algorithm came from.
  TCryptoAlgorithm GetCryptoAlgorithm() override { return TCryptoAlgorithm::AES256; }

  IVariableNameSpacePtr Variables = NewNamespace("Project", TVariableScope::vtProject);
};

} // namespace

TEST(CreateDefaultValue, PicksTheMostSpecificValue)
{
  // 99999999999 is beyond the 2147483647 of a 32-bit integer and becomes a double, while
  // -989898999 still fits. A grouping comma, a hexadecimal prefix or a second dot leaves the value
  // a text.
  const struct
  {
    const char* text;
    Platform::TVarType type;
    Variant value;
  } cases[] = {
    {"12", Platform::varInteger, Variant(12)},
    {"-7", Platform::varInteger, Variant(-7)},
    {"1.5", Platform::varDouble, Variant(1.5)},
    {"-989898999", Platform::varInteger, Variant(-989898999)},
    {"99999999999", Platform::varDouble, Variant(99999999999.0)},
    {"1,000", Platform::varUString, Variant("1,000")},
    {"true", Platform::varBoolean, Variant(true)},
    {"FALSE", Platform::varBoolean, Variant(false)},
    {"$FF", Platform::varUString, Variant("$FF")},
    {"0x1F", Platform::varUString, Variant("0x1F")},
    {"x1", Platform::varUString, Variant("x1")},
    {"-0.989898999", Platform::varDouble, Variant(-0.989898999)},
    {"5.0.0.0", Platform::varUString, Variant("5.0.0.0")},
    {"", Platform::varUString, Variant("")},
  };
  for (const auto& [text, type, value] : cases) {
    const Variant result = CreateDefaultValue(Variant(text));
    // The type is checked on its own, so the test does not depend on how variants of different
    // types compare.
    EXPECT_EQ(result.VarType(), type) << text;
    EXPECT_EQ(result, value) << text;
  }
  // Null turns into a text, so the result has a usable type even without a default.
  EXPECT_EQ(CreateDefaultValue(Variant::Null()).VarType(), Platform::varUString);
}

TEST(Variable, TypedValuesAcceptTheirTextAndNameTheTypeOnFailure)
{
  // Text types turn down a null interface, which has no text form; "abc" would be a valid value
  // for them.
  const struct
  {
    TVariableType type;
    const char* good;
    const char* shown;
    Variant bad;
    const char* reason;
  } cases[] = {
    {TVariableType::btInteger, "12", "12", Variant("abc"),
     "Could not convert variant of type (UnicodeString) into type (Int64)"},
    {TVariableType::btDouble, "2.5", "2.5", Variant("abc"),
     "Could not convert variant of type (UnicodeString) into type (Double)"},
    {TVariableType::btBoolean, "true", "True", Variant("abc"),
     "Could not convert variant of type (UnicodeString) into type (Boolean)"},
    {TVariableType::btDateTime, "2024-01-02 03:04:05", "2024-01-02 03:04:05", Variant("abc"),
     "Could not convert variant of type (UnicodeString) into type (Date)"},
    {TVariableType::btString, "text", "text", Variant(Platform::IInterfacePtr()), "Cannot convert value to string"},
    {TVariableType::btPassword, "secret", "secret", Variant(Platform::IInterfacePtr()),
     "Cannot convert value to string"},
  };
  for (const auto& [type, good, shown, bad, reason] : cases) {
    const auto variable = NewVariable("V", type);
    variable->SetAsString(good);
    // The guard and the true are needed for the password row: a plain read of a password gives its
    // default, which is not set here.
    EXPECT_EQ(variable->GetAsString(TVariableAntiRecursion::Create(), true), shown) << good;
    const std::string message = MessageOf<EVariableTypeException>([&] { variable->SetAsVariant(bad); });
    EXPECT_EQ(message, "Variable V Is of Type " + VariableTypeName(type) + "\r\nFailed to set the value : " + reason);
    // A failed set must leave the old value in place, so the conversion has to succeed before
    // anything is stored.
    EXPECT_EQ(variable->GetAsString(TVariableAntiRecursion::Create(), true), shown) << "kept after failure";
  }
}

TEST(Variable, TextFormsFollowTheFormatString)
{
  // Numbers and texts take printf-like formats: "%.4d" pads 42 to "0042", and "%.2f" rounds 2/3 to
  // "0.67". Dates take a pattern of their own, and a boolean is written "True" even under "%d".
  const struct
  {
    TVariableType type;
    const char* format;
    Variant value;
    const char* shown;
  } cases[] = {
    {TVariableType::btInteger, "%.4d", Variant(42), "0042"},
    {TVariableType::btDouble, "%.2f", Variant(2.0 / 3.0), "0.67"},
    {TVariableType::btDouble, "", Variant(0.1), "0.1"},
    {TVariableType::btString, "[%s]", Variant("x"), "[x]"},
    {TVariableType::btDateTime, "mm.yyyy", Variant::FromDate(Platform::EncodeDate(2024, 3, 5)), "03.2024"},
    {TVariableType::btDateTime, "", Variant::FromDate(Platform::EncodeDate(2024, 3, 5)), "2024-03-05"},
    {TVariableType::btBoolean, "%d", Variant(true), "True"},
    {TVariableType::btVariant, "%d", Variant(7), "7"},
  };
  for (const auto& [type, format, value, shown] : cases) {
    const auto variable = NewVariable("V", type);
    variable->SetFormatString(format);
    variable->SetAsVariant(value);
    EXPECT_EQ(variable->GetAsString(), shown) << format;
  }
}

TEST(Variable, CanonicalPathsAreCompressedWhenSetAsValues)
{
  const auto variable = NewVariable("P", TVariableType::btString);
  variable->SetCanonicalizePath(true);
  // The "." drops out and "b/.." cancels itself, which leaves "a/c". Only the variant setter
  // compresses; the text setter below stores the same path untouched.
  variable->SetAsVariant(Variant("a/./b/../c"));
  EXPECT_EQ(variable->GetAsString(), "a/c");
  variable->SetAsString("a/./b/../c");
  EXPECT_EQ(variable->GetAsString(), "a/./b/../c") << "text is stored as given";
  variable->SetCanonicalizePath(false);
  variable->SetAsVariant(Variant("a/./b"));
  EXPECT_EQ(variable->GetAsString(), "a/./b");
}

TEST(Variable, DateTimeTakesIsoTextAndScriptDates)
{
  const auto variable = NewVariable("D", TVariableType::btDateTime);
  variable->SetAsString("2024-01-02T03:04:05");
  EXPECT_EQ(variable->GetAsVariant().AsDate(), Platform::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
  // The date object is read through its getters by name. Its month 2 counts from 0, so it has to
  // arrive as the 3 expected below.
  variable->SetAsVariant(Variant(Platform::IDispatchPtr(std::make_shared<TScriptDate>())));
  EXPECT_EQ(variable->GetAsVariant().AsDate(), Platform::EncodeDateTime(2024, 3, 5, 6, 7, 8, 9));
}

TEST(Variable, PasswordShowsItsRunTimeValueOnlyThroughAGuardedRead)
{
  const auto variable = NewVariable("PW", TVariableType::btPassword);
  variable->SetDefaultValue("designed");
  variable->SetAsString("at run time");
  EXPECT_EQ(variable->GetAsString(TVariableAntiRecursion::Create(), true), "at run time");
  // The same variable without guard and flag answers with its default, so an ordinary read does
  // not give out the value set at run time.
  EXPECT_EQ(variable->GetAsString(), "designed");
  EXPECT_TRUE(variable->GetIsPassword());
}

TEST(Variable, EnvironmentBackedVariablesReadAndWriteTheLiveEnvironment)
{
  Testing::TScopedEnvironment environment;
  environment.Set("QV_TEST_FLAG", "TRUE");
  // Removed first, so that the checks below start from an absent variable even if the process
  // inherited one.
  environment.Unset("QV_TEST_ABSENT");
  const auto variable = NewVariable("QV_TEST_FLAG", TVariableType::btString);
  variable->SetVariableScope(TVariableScope::vtEnvironment);
  // No value was ever set: the scope alone makes the variable read the environment. As a variant
  // "TRUE" becomes a boolean, as text it stays as it was written.
  EXPECT_EQ(variable->GetAsVariant(), Variant(true));
  EXPECT_EQ(variable->GetAsString(), "TRUE");

  // The name is looked up at each read, so renaming points the variable at another entry. An
  // absent entry reads as empty text, not as null.
  variable->SetName("QV_TEST_ABSENT");
  EXPECT_EQ(variable->GetAsVariant(), Variant(""));

  // With MakeEnv a write goes to the environment too, in text form: the double 12 arrives as "12"
  // without decimals.
  const auto mirrored = NewVariable("QV_TEST_ABSENT", TVariableType::btDouble);
  mirrored->SetMakeEnv(true);
  mirrored->SetAsVariant(Variant(12));
  EXPECT_EQ(Platform::TEnvironment::GetVariable("QV_TEST_ABSENT"), "12");
  mirrored->SetVariableType(TVariableType::btString);
  mirrored->SetAsVariant(Variant("12"));
  EXPECT_EQ(Platform::TEnvironment::GetVariable("QV_TEST_ABSENT"), "12");
  mirrored->SetAsVariant(Variant(""));
  std::string value;
  EXPECT_FALSE(Platform::TEnvironment::TryGetVariable("QV_TEST_ABSENT", value)) << "empty text removes it";

  // The equals sign separates name and value in an environment entry, so it cannot be part of the
  // name. The refusal comes out of the setter itself, and only both ends of its message are
  // compared.
  const auto refused = NewVariable("BAD=NAME", TVariableType::btString);
  refused->SetMakeEnv(true);
  const std::string message = MessageOf<EVariableException>([&] { refused->SetAsString("x"); });
  EXPECT_TRUE(message.starts_with("Unable to set environment variable BAD=NAME\r\n")) << message;
  EXPECT_TRUE(message.ends_with("(the windows error message is uninformative!")) << message;
}

TEST(Variable, CloneCopiesTheDefinitionAndSlotsButNoAttachment)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  const IVariablePtr original =
    nameSpace->AddVariable("N", "Group", TVariableType::btInteger, "%d", "5", false, false, true, "", "comment");
  // The value 9 differs from the default 5, so a clone that took over only the default would be
  // noticed.
  original->SetAsVariant(Variant(9));
  const IVariablePtr clone = original->Clone();
  EXPECT_EQ(clone->GetName(), "N");
  EXPECT_EQ(clone->GetGroupName(), "Group");
  EXPECT_EQ(clone->GetFormatString(), "%d");
  EXPECT_EQ(clone->GetDefaultValue(), "5");
  EXPECT_TRUE(clone->GetIsPersistent());
  EXPECT_EQ(clone->GetComment(), "comment");
  EXPECT_EQ(clone->GetAsVariant(), Variant(std::int64_t{9}));
  // The clone has left the namespace behind, which also takes away its expander; that is why its
  // reset fails below.
  EXPECT_EQ(clone->GetFullName(), ".N");
  EXPECT_EQ(original->GetFullName(), "Project.N");
  // Writing to the clone shows that the two share no value.
  clone->SetAsVariant(Variant(1));
  EXPECT_EQ(original->GetAsVariant(), Variant(std::int64_t{9}));
  EXPECT_EQ(MessageOf<EVariableResetException>([&] { std::dynamic_pointer_cast<TVariable>(clone)->Reset(); }),
            "Variable N has no expander to reset it with: it belongs to no variable namespace");
}

// The group, comment and format texts read "" until written and again once
// "" is written; a clone of a variable that never had them has none.
TEST(Variable, RarelySetTextsReadEmptyUntilWrittenAndAfterBeingCleared)
{
  const struct
  {
    const char* Name;
    std::function<void(IVariable&, const std::string&)> Write;
    std::function<std::string(IVariable&)> Read;
  } cases[] = {
    {"group", [](IVariable& v, const std::string& t) { v.SetGroupName(t); },
     [](IVariable& v) { return v.GetGroupName(); }},
    {"comment", [](IVariable& v, const std::string& t) { v.SetComment(t); },
     [](IVariable& v) { return v.GetComment(); }},
    {"format", [](IVariable& v, const std::string& t) { v.SetFormatString(t); },
     [](IVariable& v) { return v.GetFormatString(); }},
  };
  for (const auto& c : cases) {
    const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
    const IVariablePtr variable =
      nameSpace->AddVariable("T", "", TVariableType::btString, "", "", false, false, false, "", "");
    // Cloned before anything is written, to cover copying a text that was never there.
    EXPECT_EQ(c.Read(*variable->Clone()), "") << c.Name;
    // Writing "" to a text that was never set must work as well and change nothing that a reader
    // sees.
    c.Write(*variable, "");
    EXPECT_EQ(c.Read(*variable), "") << c.Name;
    c.Write(*variable, "text %s");
    EXPECT_EQ(c.Read(*variable), "text %s") << c.Name;
    EXPECT_EQ(c.Read(*variable->Clone()), "text %s") << c.Name;
    c.Write(*variable, "");
    EXPECT_EQ(c.Read(*variable), "") << c.Name;
  }
}

// The one-lock read that expansion takes: only a stored text read as it is,
// with the full name folded as it stands after renames and moves.
TEST(Variable, ReadsPlainTextAtOnceOnlyWhenNothingChangesTheText)
{
  // Each row changes one property of a plain string variable, so a wrong answer points to that
  // property.
  const struct
  {
    const char* Case;
    std::function<void(TVariable&)> Change;
    bool Plain;
  } cases[] = {
    {"text", [](TVariable&) {}, true},
    {"formatted", [](TVariable& v) { v.SetFormatString("<%s>"); }, false},
    {"macro", [](TVariable& v) { v.SetIsMacro(true); }, false},
    {"environment", [](TVariable& v) { v.SetMakeEnv(true); }, false},
    {"environment scope", [](TVariable& v) { v.SetVariableScope(TVariableScope::vtEnvironment); }, false},
    {"integer", [](TVariable& v) { v.SetVariableType(TVariableType::btInteger); }, false},
    {"password", [](TVariable& v) { v.SetVariableType(TVariableType::btPassword); }, false},
  };
  for (const auto& c : cases) {
    const std::shared_ptr<TVariable> variable = NewVariable("Old", TVariableType::btString);
    variable->SetAsString("value");
    c.Change(*variable);
    std::string text;
    std::string key;
    EXPECT_EQ(variable->TryReadPlainText(text, &key), c.Plain) << c.Case;
    // Text and key are looked at only after a successful read; a refusal promises nothing about
    // them.
    if (c.Plain) {
      EXPECT_EQ(text, "value");
      EXPECT_EQ(key, ".old");
    }
  }
  const std::shared_ptr<TVariable> variable = NewVariable("Old", TVariableType::btString);
  variable->SetName("NewName");
  // Together with the rename this changes both halves of the full name, so a key folded once and
  // kept would be outdated.
  variable->SetNamespace("Project");
  std::string text;
  std::string key;
  ASSERT_TRUE(variable->TryReadPlainText(text, &key));
  EXPECT_EQ(key, Platform::FoldName(variable->GetFullName()));
  EXPECT_EQ(key, "project.newname");
  // A copy has no namespace, so its key falls back to the bare dot and the name, while the
  // original keeps "project.newname".
  EXPECT_EQ(TVariable(*variable).TryReadPlainText(text, &key), true);
  EXPECT_EQ(key, ".newname");
}

TEST(Variable, MacrosReadTheCurrentValueOfWhatTheyReferTo)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  Add(nameSpace, "B", TVariableType::btString, "first");
  // The last argument makes it a macro: its default is expanded at each read instead of once at a
  // reset.
  const IVariablePtr macro = Add(nameSpace, "M", TVariableType::btString, "<%B%>", true);
  EXPECT_EQ(macro->GetAsString(), "<first>");
  nameSpace->SetVariableValue("B", Variant("second"));
  EXPECT_EQ(macro->GetAsString(), "<second>");
  // A macro is read from its default, so a text set on it never shows.
  macro->SetAsString("ignored");
  EXPECT_EQ(macro->GetAsVariant(), Variant("<second>"));
}

TEST(Variable, AMacroReferringToItselfFailsItsReset)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  const IVariablePtr macro = Add(nameSpace, "SELF", TVariableType::btString, "x%SELF%", true);
  try {
    // Reading a macro resets it, and expanding "x%SELF%" asks for SELF again while that reset is
    // still running. The guard knows the name by then and ends what would otherwise recurse
    // without end.
    macro->GetAsString();
    FAIL();
  } catch (const EVariableResetException& e) {
    EXPECT_EQ(e.VariableName(), "SELF");
    EXPECT_EQ(e.Message(), "Reset variable caught recursive variable reference SELF");
  }
  // The guard was left clean: an unrelated reset with a new guard works.
  std::dynamic_pointer_cast<TVariable>(Add(nameSpace, "OTHER", TVariableType::btString, "ok"))->Reset();
}

TEST(Variable, ResetExpandsTheDefaultExceptForPasswordsAndEnvironment)
{
  Testing::TScopedEnvironment scoped;
  scoped.Set("QV_TEST_HOME", "/home/x");
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  Add(nameSpace, "ROOT", TVariableType::btString, "/r");
  const IVariablePtr path = Add(nameSpace, "P", TVariableType::btString, "%ROOT%/bin");
  const IVariablePtr number = Add(nameSpace, "N", TVariableType::btVariant, "$(ROOT)");
  const IVariablePtr password = Add(nameSpace, "PW", TVariableType::btPassword, "%ROOT%");
  const IVariablePtr count = Add(nameSpace, "C", TVariableType::btInteger, "1");
  // Comes after the others were added, so their resets have to expand against the current value 7
  // and not the default "/r".
  nameSpace->SetVariableValue("ROOT", Variant("7"));
  for (const IVariablePtr& variable : {path, number, password, count})
    std::dynamic_pointer_cast<TCustomVariable>(variable)->Reset();
  EXPECT_EQ(path->GetAsString(), "7/bin");
  EXPECT_EQ(number->GetAsVariant(), Variant(7)) << "a variant keeps the most specific value";
  // In a password the percent signs belong to the text, so the reset stores the default
  // unexpanded.
  EXPECT_EQ(password->GetAsString(nullptr, true), "%ROOT%");

  count->SetDefaultValue("%ROOT%x");
  // A null expander handed to this overload is not replaced by that of the namespace, so a default
  // with a reference in it fails even here.
  const std::string message = MessageOf<EVariableResetException>([&] { count->Reset(nullptr, nullptr, true); });
  EXPECT_EQ(message, "Variable C has no expander to reset it with: it belongs to no variable namespace");
  // With the expander passed in, "%ROOT%x" becomes "7x", so the failure moves on to the conversion
  // into an integer.
  const TVariableExpanderFunc expander = std::dynamic_pointer_cast<TCustomVariable>(count)->GetExpander();
  EXPECT_EQ(MessageOf<EVariableResetException>([&] { count->Reset(expander, nullptr, true); }),
            "Variable C Is of Type Integer\r\nFailed to set the value : "
            "Could not convert variant of type (UnicodeString) into type (Int64)");

  const auto environment = NewVariable("QV_TEST_HOME", TVariableType::btString);
  environment->SetVariableScope(TVariableScope::vtEnvironment);
  environment->SetDefaultValue("%ROOT%");
  // Works without an expander because an environment variable's default is never expanded. The
  // reset writes it straight to the live environment.
  environment->Reset(nullptr, nullptr, true);
  EXPECT_EQ(Platform::TEnvironment::GetVariable("QV_TEST_HOME"), "%ROOT%") << "never expanded";

  environment->SetVariableScope(TVariableScope::vtInvalid);
  EXPECT_EQ(MessageOf<EVariableResetException>([&] { environment->Reset(nullptr, nullptr, true); }),
            "Invalid variable scope.");
}

TEST(Variable, ATypedVariableWithoutADefaultResetsToItsTypesZero)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  // Empty text is no valid number or boolean, yet an empty default must not fail the reset; the
  // type's zero takes its place.
  const std::vector<std::pair<TVariableType, std::string>> cases{{TVariableType::btInteger, "0"},
                                                                 {TVariableType::btDouble, "0"},
                                                                 {TVariableType::btBoolean, "False"},
                                                                 {TVariableType::btString, ""}};
  for (const auto& [type, shown] : cases) {
    SCOPED_TRACE(VariableTypeName(type));
    const IVariablePtr variable = Add(nameSpace, "V" + VariableTypeName(type), type, "");
    std::dynamic_pointer_cast<TCustomVariable>(variable)->Reset();
    EXPECT_EQ(variable->GetAsString(), shown);
  }
  const IVariablePtr date = Add(nameSpace, "D", TVariableType::btDateTime, "");
  std::dynamic_pointer_cast<TCustomVariable>(date)->Reset();
  EXPECT_EQ(date->GetAsVariant().AsDate(), 0);
}

// Resets, sets and reads of one variable from several threads at once: a
// read gets whole what one of the writers stored, and the last reset wins.
TEST(Variable, ResetsSetsAndReadsFromSeveralThreadsNeverTearTheValue)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  // The two texts differ in length as well as in letter, so a read that mixed the length of one
  // with the characters of the other would equal neither.
  const std::string resetText(40, 'r'); // longer than a string keeps inline
  const std::string setText(48, 's');
  const IVariablePtr variable = Add(nameSpace, "Shared", TVariableType::btString, resetText);
  auto& custom = dynamic_cast<TCustomVariable&>(*variable);
  constexpr int Rounds = 2000;
  std::atomic<int> torn = 0;
  std::vector<std::thread> threads;
  // Each round starts a resetter, a setter and a reader, six threads in all, so writers also meet
  // writers of their own kind.
  for (int thread = 0; thread < 2; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < Rounds; ++round)
        custom.Reset();
    });
    threads.emplace_back([&] {
      for (int round = 0; round < Rounds; ++round)
        variable->SetAsString(setText);
    });
    threads.emplace_back([&] {
      for (int round = 0; round < Rounds; ++round) {
        const std::string text = variable->GetAsString();
        if (text != resetText && text != setText)
          ++torn;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(torn.load(), 0);
  // Runs after the joins, when no setter is left that could overwrite it.
  custom.Reset();
  EXPECT_EQ(variable->GetAsString(), resetText);
  // The text and the variant form are both read, so they must agree after the contest.
  EXPECT_EQ(variable->GetAsVariant().AsString(), resetText);
}

TEST(VariableProxy, StandsForItsVariableWithItsOwnScopeAndExpander)
{
  const IVariableNameSpacePtr caller = NewNamespace("Caller", TVariableScope::vtProject);
  Add(caller, "WHERE", TVariableType::btString, "caller");
  const IVariablePtr macro = Add(caller, "M", TVariableType::btString, "in %WHERE%", true);
  const IVariablePtr value = Add(caller, "V", TVariableType::btInteger, "1");

  const IVariableNameSpacePtr included = NewNamespace("Project", TVariableScope::vtLocal);
  // WHERE exists in both namespaces with different texts, so the expanded macro tells whose
  // expander was used.
  Add(included, "WHERE", TVariableType::btString, "included");
  EXPECT_EQ(included->InsertProxyOf(macro, TVariableScope::vtLocal), nullptr);
  included->InsertProxyOf(value, TVariableScope::vtLocal);

  const IVariablePtr proxy = included->GetVariable("M");
  ASSERT_TRUE(proxy && proxy->GetIsProxy());
  // The scope belongs to the proxy, so giving it one must leave the scope of the macro alone.
  EXPECT_EQ(proxy->GetVariableScope(), TVariableScope::vtLocal);
  EXPECT_EQ(macro->GetVariableScope(), TVariableScope::vtProject);
  EXPECT_EQ(proxy->GetName(), "M");
  EXPECT_EQ(proxy->GetAsVariant(), Variant("in included")) << "expands where the proxy is";
  EXPECT_EQ(macro->GetAsVariant(), Variant("in caller"));

  // The lower-case "v" finds V, and the write passes through the proxy to the caller's variable,
  // where 5 is kept as a 64-bit integer.
  included->SetVariableValue("v", Variant(5));
  EXPECT_EQ(value->GetAsVariant(), Variant(std::int64_t{5}));
  EXPECT_EQ(included->GetVariable("V")->GetVariableTypeName(), "Integer");
  // Cloning a proxy gives another proxy, not a copy of the variable behind it.
  EXPECT_TRUE(included->GetVariable("V")->Clone()->GetIsProxy());
}

TEST(Variable, PersistsTheDefaultEncryptedOnlyForPasswords)
{
  const TClassMeta& meta = TVariable::ClassMeta();
  // Both lookups are compared by address: the element name and the class name must lead to the
  // same description object.
  EXPECT_EQ(TSerializationRegistry::FindClass("variable"), &meta);
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName("TZBVariable"), &meta);
  EXPECT_TRUE(TSerializationRegistry::GetTypeConvertor("TBasicType", "TVariableType"));

  const auto variable = NewVariable("PW", TVariableType::btString);
  variable->SetDefaultValue("secret");
  const TPropertyMeta* defaultValue = meta.FindProperty("DefaultValue");
  const TPropertyMeta* encrypted = meta.FindProperty("EncryptedValue");
  // Exactly one of the two properties is stored at a time, and the type decides which. A
  // password's default must therefore not be stored in plain text as well.
  EXPECT_TRUE(defaultValue->IsStored(*variable));
  EXPECT_FALSE(encrypted->IsStored(*variable));
  variable->SetVariableType(TVariableType::btPassword);
  EXPECT_FALSE(defaultValue->IsStored(*variable));
  EXPECT_TRUE(encrypted->IsStored(*variable));

  const std::string stored = variable->GetEncryptedValue();
  EXPECT_NE(stored, "secret");
  // Blowfish applies because the variable has no project. The comparison also relies on the same
  // text giving the same result each time it is encrypted.
  EXPECT_EQ(stored, TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, "secret"));
  const auto loaded = NewVariable("PW", TVariableType::btPassword);
  loaded->SetEncryptedValue(stored);
  EXPECT_EQ(loaded->GetDefaultValue(), "secret");

  // An older property name is matched without regard to case and mapped to the present one; a name
  // that was not renamed comes back unchanged.
  EXPECT_EQ(variable->GetRenamedProperty("basictype"), "VariableType");
  EXPECT_EQ(variable->GetRenamedProperty("Name"), "Name");
  EXPECT_NE(TVariableFactory::Create(), nullptr);
}

TEST(Variable, BelongsToTheProjectOfItsNamespace)
{
  const auto project = std::make_shared<TFakeProject>();
  // The project is told to its namespace by hand, since TFakeProject does not do it; the variable
  // reaches the project only through that namespace.
  project->Variables->SetProject(project);
  const auto streamed = NewVariable("PW", TVariableType::btPassword);
  // Creating the variable with the project as owner is enough to put it into the project's
  // namespace.
  streamed->CreateEx(project, "variable");
  EXPECT_EQ(streamed->GetVariableNamespace(), project->Variables);
  EXPECT_EQ(streamed->GetRootObject(), project);
  EXPECT_EQ(streamed->GetProjectCryptoAlgorithm(), TCryptoAlgorithm::AES256);
  streamed->SetDefaultValue("secret");
  EXPECT_EQ(streamed->GetEncryptedValue(), TCryptoUtils::EncryptString(TCryptoAlgorithm::AES256, "secret"));

  const IVariableNameSpacePtr local = NewNamespace("Local", TVariableScope::vtLocal, project->Variables);
  EXPECT_EQ(local->GetProject(), project) << "through the parent";
  // Without a namespace there is no way to the project, so the root is null and the algorithm
  // falls back to Blowfish.
  streamed->SetVariableNamespace(nullptr);
  EXPECT_EQ(streamed->GetRootObject(), nullptr);
  EXPECT_EQ(streamed->GetProjectCryptoAlgorithm(), TCryptoAlgorithm::Blowfish);
  try {
    // A variable is a serializable object but no project, so the project interface asked of it is
    // missing and the message reports nil.
    local->SetProject(std::make_shared<TVariable>());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "[IZBProject] passed to TWeakReference was nil");
  }
}

TEST(Variable, IntegerDefaultsStayExactIn64Bits)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  // 9007199254740993 is 2^53 + 1; a detour through a double would turn it into 9007199254740992.
  // The two limits check that neither end of the range overflows on the way in.
  const struct
  {
    const char* Default;
    std::int64_t Value;
  } cases[] = {
    {"9007199254740993", 9007199254740993}, // not representable as a double
    {"9223372036854775807", INT64_MAX},
    {"-9223372036854775808", INT64_MIN},
    {"42", 42},
  };
  for (const auto& c : cases) {
    const IVariablePtr variable = Add(nameSpace, "I", TVariableType::btInteger, c.Default);
    std::dynamic_pointer_cast<TCustomVariable>(variable)->Reset();
    EXPECT_EQ(variable->GetAsVariant(), Variant(c.Value)) << c.Default;
    EXPECT_EQ(variable->GetAsString(), c.Default);
    // Frees the name for the next row, so each default meets a new variable.
    nameSpace->RemoveVariable("I");
  }
}
