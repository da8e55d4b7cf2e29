/*
 * Tests how namespaces find, list, link, copy, reset and report variables. Most tests build a
 * chain of four namespaces, where a lookup starts at one of them and moves outward through the
 * parents until a name matches. Changes and resets send records to a message channel; a recorder
 * attached to it collects them, and a helper turns them into rows that can be compared. Resets run
 * with the namespace's own expander and a new recursion guard. The last tests put several threads
 * to work on shared namespaces, to catch lost updates and locks that wait for each other.
 */
#include "VariablesTestSupport.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/Concurrently.h"
#include "Support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace Kavlo;
using namespace VariablesTest;
using Platform::Variant;

namespace {

// Local, Project, Application and Environment, inner to outer.
struct TNamespaceChain
{
  // Members are initialised in the order of declaration, so each outer namespace must stand before
  // the one that takes it as parent. The chain also has to hold all four, because a parent link
  // does not keep its namespace alive.
  IVariableNameSpacePtr Environment = NewNamespace("Environment", TVariableScope::vtEnvironment);
  IVariableNameSpacePtr Application = NewNamespace("Application", TVariableScope::vtSystem, Environment);
  IVariableNameSpacePtr Project = NewNamespace("Project", TVariableScope::vtProject, Application);
  IVariableNameSpacePtr Local = NewNamespace("Local", TVariableScope::vtLocal, Project);
};

std::vector<std::string> Names(const TVariableList& variables)
{
  std::vector<std::string> names;
  for (const IVariablePtr& variable : variables)
    names.push_back(variable->GetName());
  return names;
}

// The namespace must be a TVariableNamespace, since the expander is fetched through that class.
// The filter names the scopes to leave out of the reset; an empty one leaves out none.
void ResetAll(const IVariableNameSpacePtr& nameSpace, TVariableScopes filter = {})
{
  nameSpace->ResetVariables(std::dynamic_pointer_cast<TVariableNamespace>(nameSpace)->ExpandExpressionFunc(),
                            TVariableAntiRecursion::Create(), true, filter, false);
}

struct TShown
{
  std::string Name;
  std::string Value;
  bool IsReset;
  // Compares name, value text and reset flag together, so a row with the right value but the wrong
  // flag still fails.
  friend bool operator==(const TShown&, const TShown&) = default;
  // Lets a failed comparison print readable rows, such as "TEXT=plain (reset)".
  friend std::ostream& operator<<(std::ostream& out, const TShown& shown)
  {
    return out << shown.Name << "=" << shown.Value << (shown.IsReset ? " (reset)" : "");
  }
};

// Keeps the order in which the records arrived, so the tests check the sequence as well. Values
// become text, so a number and its digits look alike here.
std::vector<TShown> Shown(TChangeRecorder& recorder)
{
  std::vector<TShown> shown;
  for (const TCoreVariableChangeMessage& record : recorder.Records())
    shown.push_back({record.Name, Platform::VarToStr(record.Value), record.IsReset});
  return shown;
}

} // namespace

TEST(VariableNamespace, ResolvesInnerToOuterWithoutRegardToCase)
{
  TNamespaceChain chain;
  Add(chain.Local, "Shared", TVariableType::btString, "local");
  Add(chain.Project, "SHARED", TVariableType::btString, "project");
  Add(chain.Environment, "QV_TEST_OUTER", TVariableType::btString, "outer");

  // The bare name stops at the innermost match. A namespace name or a scope in front skips Local,
  // although Local holds the same name.
  EXPECT_EQ(chain.Local->ResolveVariable("shared")->GetAsString(), "local");
  EXPECT_EQ(chain.Local->ResolveVariable("Project", "shared")->GetAsString(), "project");
  EXPECT_EQ(chain.Local->ResolveVariable(TVariableScope::vtProject, "Shared")->GetAsString(), "project");
  // The full name uses the spelling the variable was stored with, not the one it was asked by.
  EXPECT_EQ(chain.Local->ResolveVariable("qv_test_outer")->GetFullName(), "Environment.QV_TEST_OUTER");
  EXPECT_EQ(chain.Local->ResolveVariable("nothing"), nullptr);
  EXPECT_EQ(chain.Local->ResolveNamespace("APPLICATION"), chain.Application);
  EXPECT_EQ(chain.Project->ResolveNamespace("Local"), nullptr) << "never inward";
  EXPECT_EQ(chain.Local->GetRootVariableNamespace(), chain.Environment);

  // Overriding looks outward from the namespace: Local hides the variable in Project, while
  // Project has no variable of that name further out to hide.
  EXPECT_TRUE(chain.Local->IsVariableOverriding("Shared"));
  EXPECT_FALSE(chain.Project->IsVariableOverriding("Shared"));
  // This asks the opposite question, starting from the inner namespace given: seen from Local, the
  // variable in Project is hidden and the one in Local is not.
  EXPECT_TRUE(chain.Project->IsVariableOverridden(chain.Local, "shared"));
  EXPECT_FALSE(chain.Local->IsVariableOverridden(chain.Local, "shared"));
  IVariablePtr overridden;
  EXPECT_TRUE(chain.Local->TryFindOverridden(chain.Local->GetVariable("shared"), overridden));
  EXPECT_EQ(overridden, chain.Project->GetVariable("shared"));
  // The same pointer goes in as the variable and comes back as the result. A failed search must
  // leave it null, not holding the earlier find.
  EXPECT_FALSE(chain.Project->TryFindOverridden(overridden, overridden));
  EXPECT_EQ(overridden, nullptr);

  Add(chain.Local, "shared", TVariableType::btInteger, "3");
  EXPECT_EQ(chain.Local->GetCount(), 1) << "a name differing in case replaces";
  EXPECT_EQ(chain.Local->GetVariableType("SHARED"), TVariableType::btInteger);
  EXPECT_EQ(chain.Local->GetVariableValue("Shared"), Variant(std::int64_t{3}));
  // An unknown name is no error: it reads as empty text and as type btVariant.
  EXPECT_EQ(chain.Local->GetVariableValue("unknown"), Variant(""));
  EXPECT_EQ(chain.Local->GetVariableType("unknown"), TVariableType::btVariant);
}

// Namespace classes whose namespace part sits at different places in the object.
struct TLeadingPart
{
  virtual ~TLeadingPart() = default;
  char Bytes[24] = {};
};
// The order of the bases matters. With TLeadingPart first, its bytes push the namespace part away
// from the start of the object, so taking the object's address for that part would be wrong.
class TPaddedNamespace : public TLeadingPart, public TVariableNamespace
{};
class TPlainSubNamespace : public TVariableNamespace
{};

TEST(VariableNamespace, TheCastToTheClassFindsItsPartInEveryClass)
{
  // The order puts objects of one class next to each other and also switches between classes, so
  // an offset carried over from the previous object's class would be caught.
  const std::vector<IVariableNameSpacePtr> spaces{
    std::make_shared<TPaddedNamespace>(),   std::make_shared<TPaddedNamespace>(),
    std::make_shared<TVariableNamespace>(), std::make_shared<TPaddedNamespace>(),
    std::make_shared<TPlainSubNamespace>(), std::make_shared<TPlainSubNamespace>()};
  // The second round asks again about classes already met, so an answer remembered from the first
  // must hold as well. dynamic_cast serves as the reference.
  for (int round = 0; round < 2; ++round)
    for (const IVariableNameSpacePtr& space : spaces)
      EXPECT_EQ(TVariableNamespace::Of(space.get()), dynamic_cast<TVariableNamespace*>(space.get()));
  EXPECT_EQ(TVariableNamespace::Of(nullptr), nullptr);
}

TEST(VariableNamespace, ListsAndGroups)
{
  TNamespaceChain chain;
  // "Paths" and "paths" count as one group, and the variable without a group adds none, which
  // makes the single group expected below.
  chain.Project->AddVariable("b", "Paths", TVariableType::btString, "", "", false, false, false, "", "");
  chain.Project->AddVariable("A", "paths", TVariableType::btString, "", "", false, false, false, "", "");
  chain.Project->AddVariable("c", "", TVariableType::btString, "", "", false, false, false, "", "");
  Add(chain.Local, "B", TVariableType::btString, "");
  Add(chain.Application, "Z", TVariableType::btString, "");

  EXPECT_EQ(Names(chain.Project->Variables()), (std::vector<std::string>{"A", "b", "c"}));
  // The list runs from inner to outer, sorted within each namespace. The B in Local hides the b in
  // Project, so that name appears once and in the inner spelling.
  EXPECT_EQ(Names(chain.Local->AllVariables({})), (std::vector<std::string>{"B", "A", "c", "Z"}));
  // Here the scopes given are those to include, the reverse of the filter for a reset. An empty
  // set takes them all.
  EXPECT_EQ(Names(chain.Local->AllVariables({TVariableScope::vtSystem})), (std::vector<std::string>{"Z"}));
  Platform::TStringList groups;
  chain.Project->GetVariableGroupNames(groups);
  EXPECT_EQ(groups.Count(), 1);

  chain.Project->RemoveVariable("B");
  EXPECT_FALSE(chain.Project->ContainsVariable("b"));
  chain.Project->Clear();
  EXPECT_EQ(chain.Project->GetCount(), 0);
}

// More names than a short sort handles by insertion, added out of order in
// mixed case, come back in the order of their folded names.
TEST(VariableNamespace, ListsManyVariablesByFoldedName)
{
  constexpr int count = 40;
  // The leading zero makes text order equal number order, and the case alternates: 7 gives "V07"
  // and 8 gives "v08". A sort by plain bytes would put the upper-case names first.
  const auto nameOf = [](int index) {
    return std::string(index % 2 ? "V" : "v") + (index < 10 ? "0" : "") + std::to_string(index);
  };
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  // 17 and 40 have no common factor, so the product visits each index from 0 to 39 once and out of
  // order: 0, 17, 34, 11 and so on.
  for (int step = 0; step < count; ++step)
    nameSpace->AddVariable(nameOf(step * 17 % count), "", TVariableType::btString, "", "", false, false, false, "", "");
  std::vector<std::string> expected;
  for (int index = 0; index < count; ++index)
    expected.push_back(nameOf(index));
  EXPECT_EQ(Names(nameSpace->Variables()), expected);
}

// The list follows CompareNames over the names the variables hold when it is
// taken, a renamed variable by its new name: letters of either case, marks
// between the cases, digits, prefixes (short and long) and letters beyond ASCII.
TEST(VariableNamespace, ListsInTheOrderOfCompareNames)
{
  // The literal ending in "a" is split because a hex escape takes in all hex digits that follow
  // it, and "a" is one. Joined, it would no longer be the two bytes and a letter.
  const std::vector<std::string> names{"b",
                                       "_x",
                                       "B_",
                                       "a1",
                                       "A10",
                                       "a2",
                                       "Z",
                                       "[",
                                       "\xC3\xA9t\xC3\xA9",
                                       "\xC3\x89Z",
                                       "e",
                                       "\xC3\x9F",
                                       "ss",
                                       "\xCE\xA9",
                                       "\xCF\x89"
                                       "a",
                                       "~",
                                       "LongSharedPrefixB",
                                       "longsharedprefixA",
                                       "LongSharedPrefix",
                                       "longshared",
                                       "LongShare"};
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  for (const std::string& name : names)
    nameSpace->AddVariable(name, "", TVariableType::btString, "", "", false, false, false, "", "");
  // Renamed after it was filed, so a list that still sorted by the old name would put it among the
  // names with "e".
  nameSpace->GetVariable("e")->SetName("zz");
  // Taken from the list itself and then sorted with CompareNames, so the comparison judges the
  // order alone.
  std::vector<std::string> expected = Names(nameSpace->Variables());
  std::ranges::sort(expected,
                    [](const std::string& a, const std::string& b) { return Platform::CompareNames(a, b) < 0; });
  EXPECT_EQ(Names(nameSpace->Variables()), expected);
  EXPECT_EQ(expected.back(),
            "\xCF\x89"
            "a")
    << "the renamed variable is listed by its new name";
}

// A list taken before a change does not stand in for the list after it:
// each change of the table or of a name shows in the next list.
TEST(VariableNamespace, ListsFollowEveryChangeAfterAListWasTaken)
{
  TNamespaceChain chain;
  for (const char* name : {"b", "d", "f"})
    Add(chain.Project, name, TVariableType::btString, "");
  Add(chain.Application, "p", TVariableType::btString, "");
  // The rows build on one another and must stay in this order. The rename turns b, d, f into a, b,
  // d; the add puts C between b and d; the replacement changes its spelling to c.
  const struct
  {
    const char* Change;
    std::function<void()> Make;
    std::vector<std::string> Expected;
  } changes[] = {
    {"rename", [&] { chain.Project->GetVariable("f")->SetName("a"); }, {"a", "b", "d"}},
    {"add", [&] { Add(chain.Project, "C", TVariableType::btString, ""); }, {"a", "b", "C", "d"}},
    {"replace", [&] { Add(chain.Project, "c", TVariableType::btString, ""); }, {"a", "b", "c", "d"}},
    {"remove", [&] { chain.Project->RemoveVariable("B"); }, {"a", "c", "d"}},
    {"proxy",
     [&] { chain.Project->InsertProxyOf(chain.Application->GetVariable("p"), TVariableScope::vtProject); },
     {"a", "c", "d", "p"}},
    {"proxies removed", [&] { chain.Project->RemoveProxies(); }, {"a", "c", "d"}},
    {"clear", [&] { chain.Project->Clear(); }, {}},
  };
  // A list must be taken before the first change, or there would be no earlier list that could be
  // returned by mistake.
  EXPECT_EQ(Names(chain.Project->Variables()), (std::vector<std::string>{"b", "d", "f"}));
  for (const auto& change : changes) {
    change.Make();
    // The first call follows the change directly and the second follows a list, so both a newly
    // built and a remembered list have to be right.
    EXPECT_EQ(Names(chain.Project->Variables()), change.Expected) << "after the " << change.Change;
    EXPECT_EQ(Names(chain.Project->Variables()), change.Expected) << "listed again after the " << change.Change;
  }
}

TEST(VariableNamespace, LinksRefuseCircles)
{
  TNamespaceChain chain;
  EXPECT_THROW(chain.Local->SetParentNamespace(chain.Local), Exception);
  try {
    // Environment lies outside Local already, three links up, so this link would close a circle
    // and an outward lookup would not end.
    chain.Environment->SetParentNamespace(chain.Local);
    FAIL();
  } catch (const EVariableException& e) {
    EXPECT_EQ(e.Message(),
              "Variable namespace Environment cannot be linked under Local: it already encloses that "
              "namespace");
  }
  // The refused link leaves the namespace as it was, without a parent.
  EXPECT_EQ(chain.Environment->GetParentNamespace(), nullptr);
  // Linking Local straight to Application takes Project out of its path, so the name is no longer
  // found although the chain still holds that namespace.
  chain.Local->SetParentNamespace(chain.Application);
  EXPECT_EQ(chain.Local->ResolveNamespace("Project"), nullptr);
}

TEST(VariableNamespace, ParentLinksDieWithTheirNamespace)
{
  IVariableNameSpacePtr local = NewNamespace("Local", TVariableScope::vtLocal);
  {
    // Lives for this block alone, while the namespace linked under it lives on. A parent link that
    // owned its target would keep Project alive beyond the brace.
    TNamespaceChain chain;
    Add(chain.Project, "X", TVariableType::btString, "x");
    local->SetParentNamespace(chain.Project);
    EXPECT_TRUE(local->IsVariableDefined("X"));
  }
  // The link reads as null once its target is gone, and a lookup then ends at the namespace
  // itself.
  EXPECT_EQ(local->GetParentNamespace(), nullptr);
  EXPECT_FALSE(local->IsVariableDefined("X"));
}

TEST(VariableNamespace, SystemVariablesGoToTheApplicationNamespace)
{
  TNamespaceChain chain;
  // Called on Local, but the variable is filed in the namespace named Application, found by going
  // outward. This form takes no type, and the text "True" reads back as a Boolean.
  chain.Local->AddSystemVariable("FLAG", "True", "a flag");
  chain.Local->AddSystemVariable("COUNT", "System", TVariableType::btInteger, "4", "a count");
  const IVariablePtr flag = chain.Application->GetVariable("FLAG");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->GetAsVariant(), Variant(true));
  EXPECT_EQ(flag->GetVariableScope(), TVariableScope::vtSystem);
  EXPECT_EQ(flag->GetComment(), "a flag");
  EXPECT_EQ(chain.Application->GetVariable("COUNT")->GetAsVariant(), Variant(std::int64_t{4}));

  // Without an Application namespace further out, the call throws and does not file the variable
  // where it was called.
  const IVariableNameSpacePtr alone = NewNamespace("Alone", TVariableScope::vtProject);
  try {
    alone->AddSystemVariable("X", "1", "");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Application Variable Namespace not found");
  }
}

TEST(VariableNamespace, DollarReferencesBecomePercentReferences)
{
  // A doubled dollar sign stands for a plain one, so "$$(A)" loses one sign and is not turned into
  // a reference. Inner parentheses are paired, which lets a call such as SubString(1,2) pass
  // whole. "$A)" has no opening parenthesis and stays as it is. With the flag false, a missing end
  // is let through, and "$(A" becomes "%A".
  const struct
  {
    const char* text;
    const char* fixed;
  } cases[] = {
    {"$(A)", "%A%"},   {"x$(A)y$(B)z", "x%A%y%B%z"}, {"$(A.SubString(1,2))", "%A.SubString(1,2)%"},
    {"$$(A)", "$(A)"}, {"$$(A)$(B)", "$(A)%B%"},     {"$A)", "$A)"},
    {"$(A", "%A"},
  };
  for (const auto& [text, fixed] : cases) {
    std::string value = text;
    TVariableNamespace::FixDollarReferences(value, false);
    EXPECT_EQ(value, fixed) << text;
  }
  // There are 26 letters after the opening, but the message quotes no more than the first 20, A to
  // T.
  std::string unterminated = "$(ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  try {
    TVariableNamespace::FixDollarReferences(unterminated, true);
    FAIL();
  } catch (const EVariableException& e) {
    EXPECT_EQ(e.Message(), "Missing end ) after : ABCDEFGHIJKLMNOPQRST");
  }

  Platform::TStringList list;
  // A doubled percent sign is text, not a reference, both after 100 and at the end. The references
  // to Project.B and C stand back to back and must still be told apart, and the qualified name is
  // kept whole.
  TVariableNamespace::BuildVariableDependancyList("%A% 100%% %Project.B%%C%%%", list);
  EXPECT_EQ(list.Text(), "A\r\nProject.B\r\nC\r\n");
}

TEST(VariableNamespace, ResetsVariablesAfterWhatTheirDefaultsReferTo)
{
  TNamespaceChain chain;
  Add(chain.Application, "SYS", TVariableType::btString, "system");
  // Moves the current value away from the default, so a reset of this variable would show as
  // "system" in the checks below.
  chain.Application->GetVariable("SYS")->SetAsString("kept");
  // By name A comes first, but it needs B, and B needs C in another case and in the dollar form.
  // The reset has to run C, B, A to give "c", "c+b" and "c+b+a".
  Add(chain.Project, "A", TVariableType::btString, "%B%+a");
  Add(chain.Project, "B", TVariableType::btString, "$(c)+b");
  Add(chain.Project, "C", TVariableType::btString, "c");
  Add(chain.Project, "D", TVariableType::btString, "%Project.C%:%SYS%");
  ResetAll(chain.Project);
  EXPECT_EQ(chain.Project->GetVariableValue("A"), Variant("c+b+a"));
  EXPECT_EQ(chain.Project->GetVariableValue("D"), Variant("c:kept"));
  EXPECT_EQ(chain.Project->GetVariableValue("SYS"), Variant("kept")) << "system variables are never reset";
}

TEST(VariableNamespace, ResetOfALongChainWorksAndOnlyACircleFails)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
  // Long enough that a limit on depth or passes might take it for a circle. Each variable refers
  // to the next one, so V0 reads "end" once the 1499 after it have been reset.
  constexpr int count = 1500;
  for (int i = 0; i < count; ++i)
    Add(nameSpace, "V" + std::to_string(i), TVariableType::btString,
        i + 1 < count ? "%V" + std::to_string(i + 1) + "%" : "end");
  ResetAll(nameSpace);
  EXPECT_EQ(nameSpace->GetVariableValue("V0"), Variant("end"));

  const IVariableNameSpacePtr circle = NewNamespace("Project", TVariableScope::vtProject);
  Add(circle, "A", TVariableType::btString, "%B%");
  Add(circle, "B", TVariableType::btString, "%C%");
  // The lower-case name closes the circle from C back to A, so the reset must match references
  // without regard to case to see it.
  Add(circle, "C", TVariableType::btString, "%a%");
  try {
    ResetAll(circle);
    FAIL();
  } catch (const EZBVariableRecursionException& e) {
    EXPECT_EQ(e.Message(),
              "Infinite loop in TZBVariablesNameSpace.ResetVariables - probably a recursive variable reference!");
  }
}

// The reset reports its variables by name, each after what its default
// refers to, however the table was filed and thinned out before.
TEST(VariableNamespace, ResetRecordsComeByNameWithReferencesFirst)
{
  TNamespaceChain chain;
  TChangeRecorder recorder;
  chain.Project->SetMessageChannel(recorder.Channel());
  for (const char* name : {"m", "E", "x", "b", "gone", "K", "a"})
    Add(chain.Project, name, TVariableType::btString, name);
  // Removing "gone" and "x", then adding "x" again at the end, makes the order of filing differ
  // from the order of names.
  chain.Project->RemoveVariable("GONE");
  chain.Project->RemoveVariable("x");
  Add(chain.Project, "c", TVariableType::btString, "%m%-%K%");
  Add(chain.Project, "x", TVariableType::btString, "x");
  ResetAll(chain.Project);
  std::vector<std::string> names;
  for (const TShown& shown : Shown(recorder))
    names.push_back(shown.Name);
  // a and b come first by name. Next would be c, but it refers to m and K, so these two go ahead
  // in the order its default names them; then follow c, E and x.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "m", "K", "c", "E", "x"}));
  EXPECT_EQ(chain.Project->GetVariableValue("c"), Variant("m-K"));
}

TEST(VariableNamespace, ResetFiltersScopes)
{
  Testing::TScopedEnvironment environment;
  environment.Set("QV_TEST_RESET", "live");
  TNamespaceChain chain;
  Add(chain.Environment, "QV_TEST_RESET", TVariableType::btString, "start");
  Add(chain.Project, "P", TVariableType::btString, "p");
  chain.Project->SetVariableValue("P", Variant("changed"));
  // Changes the process environment directly, while the variable's default stays "start".
  Platform::TEnvironment::SetVariable("QV_TEST_RESET", "changed");

  // The environment scope is filtered out, so its value stays. P is reset although the call is
  // made on Local, since a reset also covers the namespaces further out.
  ResetAll(chain.Local, {TVariableScope::vtEnvironment});
  EXPECT_EQ(Platform::TEnvironment::GetVariable("QV_TEST_RESET"), "changed");
  EXPECT_EQ(chain.Project->GetVariableValue("P"), Variant("p"));

  ResetAll(chain.Local);
  EXPECT_EQ(Platform::TEnvironment::GetVariable("QV_TEST_RESET"), "start");
}

TEST(VariableNamespace, ChangeRecordsReportValuesAndMaskSecrets)
{
  TNamespaceChain chain;
  TChangeRecorder recorder("{PROJECT}");
  chain.Application->SetMessageChannel(recorder.Channel());
  // The two were already linked when the chain was built, but no channel was set then. Linking
  // again hands the parent's channel to the child.
  chain.Project->SetParentNamespace(chain.Application); // takes the channel over
  EXPECT_EQ(chain.Project->GetMessageChannel(), recorder.Channel());

  Add(chain.Project, "PW", TVariableType::btPassword, "secret");
  Add(chain.Project, "TEXT", TVariableType::btString, "plain");
  // Puts a step between the password and SHOWS: SHOWS names HOLDER, and HOLDER names PW. The mask
  // has to follow both.
  Add(chain.Project, "HOLDER", TVariableType::btString, "%PW%");
  Add(chain.Project, "SHOWS", TVariableType::btString, "[%HOLDER%/%TEXT%]", true);
  Add(chain.Project, "ECHO", TVariableType::btString, "<%TEXT%>", true);

  // A name that no namespace holds is ignored: it sets nothing and leaves no record.
  chain.Project->SetVariableValue("unknown", Variant("x"));
  chain.Project->SetVariableValue("PW", Variant("new secret"));
  chain.Project->SetVariableValue("TEXT", Variant("t"));
  chain.Project->AppendToVariable("TEXT", ";", Variant(5));
  chain.Project->AppendToVariable("PW", "", Variant("!"));
  // A change of TEXT is followed by records for ECHO and SHOWS, which read it. The change of a
  // password shows five stars, a macro that reads one shows four. Setting PW brings no record for
  // SHOWS, which reaches it through HOLDER.
  EXPECT_EQ(Shown(recorder),
            (std::vector<TShown>{
              {"PW", "*****", false},
              {"TEXT", "t", false},
              {"ECHO", "<t>", false},
              {"SHOWS", "****", false},
              {"TEXT", "t;5", false},
              {"ECHO", "<t;5>", false},
              {"SHOWS", "****", false},
              {"PW", "*****", false},
            }));
  // With the second argument true the real text comes back. The append joined "!" to the stored
  // password and not to its mask.
  EXPECT_EQ(chain.Project->GetVariable("PW")->GetAsString(nullptr, true), "new secret!");
}

TEST(VariableNamespace, ChangeRecordsReachWhoeverListensWhenTheChangeIsMade)
{
  TNamespaceChain chain;
  TChangeRecorder recorder;
  chain.Project->SetMessageChannel(recorder.Channel());
  Add(chain.Project, "TEXT", TVariableType::btString, "plain");
  Add(chain.Project, "ECHO", TVariableType::btString, "<%TEXT%>", true);
  // Each change, made while nobody listens and again while the recorder does.
  const std::vector<std::function<void(const std::string&)>> changes = {
    [&](const std::string& value) { chain.Project->SetVariableValue("TEXT", Variant(value)); },
    [&](const std::string& value) { chain.Project->AppendToVariable("TEXT", ";", Variant(value)); },
    [&](const std::string&) { ResetAll(chain.Project); },
  };
  recorder.Detach();
  for (const auto& change : changes)
    change("unheard");
  // The last step is a reset, so TEXT is back at its default: the changes took effect although
  // nobody listened.
  EXPECT_EQ(chain.Project->GetVariableValue("TEXT").AsString(), "plain");
  recorder.Attach();
  for (const auto& change : changes)
    change("heard");
  // These six records belong to the second run alone; records kept from the first would stand in
  // front of them. The reset marks both the variable and the macro that reads it.
  EXPECT_EQ(Shown(recorder),
            (std::vector<TShown>{
              {"TEXT", "heard", false},
              {"ECHO", "<heard>", false},
              {"TEXT", "heard;heard", false},
              {"ECHO", "<heard;heard>", false},
              {"TEXT", "plain", true},
              {"ECHO", "<plain>", true},
            }));
}

TEST(VariableNamespace, AMaskedChangeHidesTheValueOfAnyVariable)
{
  TNamespaceChain chain;
  TChangeRecorder recorder;
  chain.Project->SetMessageChannel(recorder.Channel());
  Add(chain.Project, "TEXT", TVariableType::btString, "plain");
  Add(chain.Project, "PW", TVariableType::btPassword, "");
  // The masked setter is called through the class, hence the cast from the interface pointer.
  const auto project = std::dynamic_pointer_cast<TVariableNamespace>(chain.Project);
  ASSERT_TRUE(project);
  // TEXT is no password, so the mask comes from the way it is set. The record hides the value
  // while the variable stores it unchanged, and an unknown name again leaves no record.
  project->SetVariableValueMasked("TEXT", Variant("hunter2"));
  project->SetVariableValueMasked("PW", Variant("hunter3"));
  project->SetVariableValueMasked("unknown", Variant("x"));
  EXPECT_EQ(Shown(recorder), (std::vector<TShown>{{"TEXT", "*****", false}, {"PW", "*****", false}}));
  EXPECT_EQ(chain.Project->GetVariableValue("TEXT"), Variant("hunter2"));
  EXPECT_EQ(chain.Project->GetVariable("PW")->GetAsString(nullptr, true), "hunter3");
}

TEST(VariableNamespace, ResetRecordsMaskWhatReadsAPassword)
{
  TNamespaceChain chain;
  TChangeRecorder recorder;
  chain.Project->SetMessageChannel(recorder.Channel());
  // Switched off while the variables are set up, so the change of TEXT below must not turn up
  // later, once the channel is on again.
  recorder.Channel()->SetEnabled(false);
  Add(chain.Project, "PW", TVariableType::btPassword, "se$(cr%et"); // never read as references
  Add(chain.Project, "HOLDER", TVariableType::btString, "$(PW)");
  Add(chain.Project, "TEXT", TVariableType::btString, "plain");
  chain.Project->SetVariableValue("TEXT", Variant("not reported"));
  recorder.Channel()->SetEnabled(true);
  ResetAll(chain.Project);
  // HOLDER comes earlier by name, but its default refers to PW, so PW is reset and reported first.
  // Both are masked, HOLDER because of what it reads.
  EXPECT_EQ(Shown(recorder),
            (std::vector<TShown>{
              {"PW", "****", true},
              {"HOLDER", "****", true},
              {"TEXT", "plain", true},
            }));
  EXPECT_EQ(chain.Project->GetVariable("PW")->GetAsString(nullptr, true), "se$(cr%et");
  EXPECT_EQ(chain.Project->GetVariableValue("HOLDER"), Variant("se$(cr%et"));
  for (const TCoreVariableChangeMessage& record : recorder.Records()) {
    EXPECT_EQ(record.MsgID, 5190u);
    EXPECT_EQ(record.ProjectID, "owner");
    EXPECT_EQ(record.VariableScope, TVariableScope::vtProject);
  }
}

TEST(VariableNamespace, ResetRecordsMaskEveryReferenceThatReadsAPassword)
{
  // The reference language itself: "!" references and references inside
  // function parameters read the password as well.
  TExpressionExpander::InstallIntoVariableNamespaces();
  struct TRestoreStandIn
  {
    // Puts back the expander of the test support even when an assertion leaves the test early;
    // later tests would otherwise run with the other one.
    ~TRestoreStandIn() { TVariableNamespace::SetExpressionExpander(ExpandReferences); }
  } restore;
  // The last row is the counter-example: it has "PW" as plain text outside a reference, so a
  // search for the name would mask it wrongly.
  const struct
  {
    const char* Default;
    const char* Shown;
  } cases[] = {{"%!PW%", "****"},
               {"$(!PW)", "****"},
               {"%!Project.PW%", "****"},
               {"$(TEXT.dummy(%PW%))", "****"},
               {"$(TEXT.dummy($(PW)))", "****"},
               {"$(TEXT.dummy(x%!pw%))", "****"},
               {"PW is %TEXT%", "PW is plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Default);
    TNamespaceChain chain;
    TChangeRecorder recorder;
    chain.Project->SetMessageChannel(recorder.Channel());
    Add(chain.Project, "PW", TVariableType::btPassword, "secret");
    Add(chain.Project, "READER", TVariableType::btString, c.Default);
    Add(chain.Project, "TEXT", TVariableType::btString, "plain");
    ResetAll(chain.Project);
    // Looks into the value itself, so a row may expect the mask exactly when the reader really
    // contains the password.
    const bool readsPassword = chain.Project->GetVariable("READER")->GetAsString().find("secret") != std::string::npos;
    EXPECT_EQ(readsPassword, std::string(c.Shown) == "****");
    const std::vector<TShown> shown = Shown(recorder);
    EXPECT_EQ(shown.size(), 3u);
    // Searches the records by content, as their order plays no part in this test.
    EXPECT_NE(std::ranges::find(shown, TShown{"READER", c.Shown, true}), shown.end());
  }
}

TEST(VariableNamespace, InsertProxyOfTakesOutTheVariableItOverrides)
{
  // Two separate chains, so a value of the caller can reach the included one through the proxy
  // alone.
  TNamespaceChain caller;
  const IVariablePtr callerValue = Add(caller.Project, "V", TVariableType::btString, "caller");
  TNamespaceChain included;
  const IVariablePtr own = Add(included.Project, "V", TVariableType::btString, "own");

  // The variable that the proxy displaces is handed back, not merely dropped.
  EXPECT_EQ(included.Project->InsertProxyOf(callerValue, TVariableScope::vtProject), own);
  const IVariablePtr proxy = included.Project->GetVariable("v");
  ASSERT_TRUE(proxy && proxy->GetIsProxy());
  EXPECT_EQ(included.Local->GetVariableValue("V"), Variant("caller"));
  try {
    // The scope given must belong to a namespace that can be found from here. This one stands
    // alone with project scope, so asking for the local scope throws.
    NewNamespace("Alone", TVariableScope::vtProject)->InsertProxyOf(callerValue, TVariableScope::vtLocal);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid namespace was choosen for overriding proxy variable into.");
  }

  Add(included.Project, "W", TVariableType::btString, "w");
  included.Project->SetVariableValue("W", Variant("set"));
  // Sets the caller's variable away from its default, "caller". A reset that went through the
  // proxy would bring that default back and fail the check on V.
  callerValue->SetAsString("changed");
  included.Project->ResetNonProxyVariables(
    std::dynamic_pointer_cast<TVariableNamespace>(included.Project)->ExpandExpressionFunc(),
    TVariableAntiRecursion::Create(), true, {}, true);
  EXPECT_EQ(included.Project->GetVariableValue("W"), Variant("w"));
  EXPECT_EQ(included.Project->GetVariableValue("V"), Variant("changed")) << "the proxy is left alone";
  // Takes out the proxy and leaves the variable behind it as it was. The one it displaced does not
  // return, so W is the sole name left.
  included.Project->RemoveProxies();
  EXPECT_EQ(Names(included.Project->Variables()), (std::vector<std::string>{"W"}));
  EXPECT_EQ(callerValue->GetAsString(), "changed");
}

TEST(VariableNamespace, CopiesShareOrCloneTheVariables)
{
  TNamespaceChain chain;
  TChangeRecorder recorder;
  chain.Project->SetMessageChannel(recorder.Channel());
  const IVariablePtr variable = Add(chain.Project, "V", TVariableType::btString, "v");

  // A clone has variables and an ID of its own but keeps the name, scope, parent and channel.
  // Writes to its variables do not reach the original.
  const IVariableNameSpacePtr clone = chain.Project->ThreadSafeClone();
  EXPECT_EQ(clone->GetName(), "Project");
  EXPECT_EQ(clone->GetNameSpaceScope(), TVariableScope::vtProject);
  EXPECT_EQ(clone->GetParentNamespace(), chain.Application);
  EXPECT_EQ(clone->GetMessageChannel(), recorder.Channel());
  EXPECT_NE(clone->GetID(), chain.Project->GetID());
  clone->SetVariableValue("V", Variant("in the clone"));
  EXPECT_EQ(variable->GetAsString(), "v");
  EXPECT_EQ(clone->GetVariable("V")->GetFullName(), "Project.V");

  // Copy shares the variable objects themselves, so a value set through one namespace shows in the
  // other.
  const IVariableNameSpacePtr copy = chain.Project->Copy();
  EXPECT_EQ(copy->GetVariable("V"), variable);
  const IVariableNameSpacePtr assigned = NewNamespace("Other", TVariableScope::vtLocal);
  Add(assigned, "GONE", TVariableType::btString, "");
  // Replaces what the target held, so GONE disappears, and takes over the scope of the source as
  // well.
  assigned->Assign(chain.Project);
  EXPECT_EQ(Names(assigned->Variables()), (std::vector<std::string>{"V"}));
  EXPECT_EQ(assigned->GetNameSpaceScope(), TVariableScope::vtProject);
}

TEST(VariableNamespace, ThreadsWorkOnClonesOverASharedChain)
{
  TNamespaceChain chain;
  Add(chain.Application, "SHARED", TVariableType::btInteger, "0");
  Add(chain.Project, "OWN", TVariableType::btString, "");
  Add(chain.Project, "MACRO", TVariableType::btString, "%OWN%/%SHARED%", true);
  constexpr int threads = 4;
  constexpr int rounds = 300;
  std::vector<std::thread> workers;
  // Sized before the threads start, so each one writes to its own element and the vector does not
  // move while they run.
  std::vector<std::string> last(threads);
  for (int t = 0; t < threads; ++t) {
    // The thread number is captured by value because the loop changes it while the workers run.
    workers.emplace_back([&, t] {
      // Each thread has its own OWN and MACRO, but the parent Application is the same for them
      // all, so the threads still meet there.
      const IVariableNameSpacePtr mine = chain.Project->ThreadSafeClone();
      for (int i = 0; i < rounds; ++i) {
        mine->SetVariableValue("OWN", Variant("t" + std::to_string(t)));
        // The clone has no SHARED, so this write goes out to the one variable that the other
        // threads write as well.
        mine->SetVariableValue("SHARED", Variant(i));
        last[t] = mine->GetVariableValue("MACRO").AsString();
        // The remainder keeps the names to five, so the first rounds add variables and later ones
        // replace them, with a list taken after each change.
        Add(mine, "EXTRA" + std::to_string(i % 5), TVariableType::btString, "x");
        mine->Variables();
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  // Just the part before the slash is certain. The number after it may come from any of the
  // threads.
  for (int t = 0; t < threads; ++t)
    EXPECT_TRUE(last[t].starts_with("t" + std::to_string(t) + "/")) << last[t];
  EXPECT_EQ(chain.Project->GetVariableValue("OWN"), Variant(""));
}

TEST(VariableNamespace, AppendsThroughSiblingNamespacesLoseNothing)
{
  // Parallel branches each append through a namespace of their own to a
  // variable further out.
  TNamespaceChain chain;
  Add(chain.Project, "LOG", TVariableType::btString, "");
  const IVariableNameSpacePtr first = NewNamespace("First", TVariableScope::vtLocal, chain.Project);
  const IVariableNameSpacePtr second = NewNamespace("Second", TVariableScope::vtLocal, chain.Project);
  constexpr int rounds = 500;
  // Captures the namespace by value, since the parameter is a reference that need not outlive this
  // call, while the returned function runs later.
  const auto appender = [&](const IVariableNameSpacePtr& nameSpace) {
    return [&, nameSpace] {
      for (int i = 0; i < rounds; ++i)
        nameSpace->AppendToVariable("LOG", "", Variant("x"));
    };
  };
  // The three go through different namespaces to one variable in Project, so a lock on the calling
  // namespace alone would not keep them apart.
  Testing::RunConcurrently({appender(first), appender(second), appender(chain.Local)});
  // Reading and writing back must be one step: if two appends start from the same text, one "x" is
  // lost and the length falls short of 1500.
  EXPECT_EQ(chain.Project->GetVariableValue("LOG").AsString().size(), 3u * rounds);
}

TEST(VariableNamespace, NamespaceWorkDoesNotLockOutAMacroReadOnAnotherThread)
{
  // A macro's read holds the macro while it resolves through its namespace;
  // the namespace's own work must not hold the namespace while it waits for
  // the macro.
  struct TCase
  {
    const char* Work;
    std::function<void(const IVariableNameSpacePtr&)> Run;
  };
  // The three kinds of work each touch the macro while another thread reads it: a reset and an
  // append change it, and a value read expands it.
  const std::vector<TCase> cases = {
    {"reset", [](const IVariableNameSpacePtr& nameSpace) { ResetAll(nameSpace); }},
    {"value", [](const IVariableNameSpacePtr& nameSpace) { nameSpace->GetVariableValue("MACRO"); }},
    {"append", [](const IVariableNameSpacePtr& nameSpace) { nameSpace->AppendToVariable("MACRO", ",", "x"); }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Work);
    const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject);
    Add(nameSpace, "PLAIN", TVariableType::btString, "plain");
    const IVariablePtr macro = Add(nameSpace, "MACRO", TVariableType::btString, "%PLAIN%/%OTHER%", true);
    Add(nameSpace, "OTHER", TVariableType::btString, "other");
    constexpr int rounds = 2000;
    // Two threads that wait for each other's lock would hang here and not fail a check. The many
    // rounds make it likelier that the two meet at the critical moment.
    Testing::RunConcurrently({
      [&] {
        for (int i = 0; i < rounds; ++i)
          test.Run(nameSpace);
      },
      [&] {
        // The value must stay the same throughout: neither a reset nor an append to the macro may
        // show in what it expands to.
        for (int i = 0; i < rounds; ++i)
          EXPECT_EQ(macro->GetAsVariant(), Variant("plain/other"));
      },
    });
  }
}
