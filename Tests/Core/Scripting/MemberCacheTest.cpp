/*
 * Checks which fields and methods of a class scripts get to see. Each small class below registers
 * its members, some with exposure rules, and the tests compare the names in the member list built
 * from them. A list is kept per class for the whole process and the first request fixes its
 * declared members, so the filter passed first matters and classes shared between tests carry
 * state from one to the next.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "ScriptingTestSupport.h"
#include "Support/Concurrently.h"

#include <gtest/gtest.h>

#include <set>

using namespace Kavlo;
using namespace ScriptingTest;

namespace {

// Three class levels: the grandparent and the parent declare nothing about
// scripts; the child shows its public methods but does not inherit methods.
class TLevel0 : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TLevel0>("TScriptingLevel0", nullptr)
                                      .Field("P0", &TLevel0::P0)
                                      .Method("M0", &TLevel0::M0)
                                      .Register();
    return meta;
  }
  std::int32_t P0 = 0;
  void M0() {}
};

class TLevel1 : public TLevel0
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Asking for the parent's meta here registers the parent first, whichever class a test touches
    // first.
    static const TClassMeta& meta = TClassBuilder<TLevel1>("TScriptingLevel1", &TLevel0::ClassMeta())
                                      .Field("P1", &TLevel1::P1)
                                      .Method("M1", &TLevel1::M1)
                                      .Register();
    return meta;
  }
  std::int32_t P1 = 0;
  void M1() {}
};

class TLevel2 : public TLevel1
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TLevel2>("TScriptingLevel2", &TLevel1::ClassMeta())
                                      .ExposeMethods(TExposeRule{false, true, false, ""})
                                      .Field("P2", &TLevel2::P2)
                                      .Method("M2", &TLevel2::M2)
                                      .Register();
    return meta;
  }
  std::int32_t P2 = 0;
  void M2() {}
};

// Exposure declared member by member.
class TDeclared : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TDeclared;
    // Each modifier applies to the member added just before it. The last part of the rule lists
    // excluded method names, separated by commas. All entries share one method and one field
    // because only their names and visibility matter.
    static const TClassMeta& meta = TClassBuilder<T>("TScriptingDeclared", nullptr)
                                      .ExposeMethods(TExposeRule{true, true, false, "AddItem,Remove"})
                                      .Method("Add", &T::Procedure)
                                      .Method("AddItem", &T::Procedure)
                                      .Method("Remove", &T::Procedure)
                                      .Method("Count", &T::Procedure)
                                      .MethodAlias("Count2")
                                      .Method("Secret", &T::Procedure)
                                      .Hide()
                                      .Field("Shown", &T::Value)
                                      .Field("Internal", &T::Value)
                                      .Visibility(TMemberVisibility::mvPublic)
                                      .Field("Exposed", &T::Value)
                                      .Visibility(TMemberVisibility::mvPublic)
                                      .ExposeAs("Visible")
                                      .Field("ExposedAsItself", &T::Value)
                                      .Visibility(TMemberVisibility::mvPublic)
                                      .ExposeAs()
                                      .Register();
    return meta;
  }
  void Procedure() {}
  std::int32_t Value = 0;
};

// A class asked for first with public methods shown.
class TFirstAsked : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TFirstAsked>("TScriptingFirstAsked", nullptr).Method("Run", &TFirstAsked::Run).Register();
    return meta;
  }
  void Run() {}
};

// Used by one test only, so that no list for it exists before the threads ask.
class TRacedFor : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Several threads may arrive here together; the language runs the initializer of a local
    // static once and makes the others wait.
    static const TClassMeta& meta =
      TClassBuilder<TRacedFor>("TScriptingRacedFor", nullptr).Field("Value", &TRacedFor::Value).Register();
    return meta;
  }
  std::int32_t Value = 0;
};

// Collects the names scripts use, which are the aliases. A set drops the order, so tests do not
// depend on it.
std::set<std::string> NamesOf(const TMemberList& list)
{
  std::set<std::string> names;
  for (const TMemberData& member : list.Members())
    names.insert(member.Alias);
  return names;
}

// The first set is for methods and the second for properties: public methods, published
// properties.
const TMemberListFilter PublicMethods{{TMemberVisibility::mvPublic}, {TMemberVisibility::mvPublished}};

} // namespace

TEST(MemberCache, EachLevelsInheritFlagsDecideOnlyTheNextLevel)
{
  // M1 is missing because TLevel2 does not inherit methods. That refusal covers only its direct
  // parent: TLevel1 declares nothing, so M0 still comes through from TLevel0. Properties are
  // inherited from both.
  const TMemberListPtr list = TDispatchWrapperData::GetMemberListForClass(TLevel2::ClassMeta(), PublicMethods);
  EXPECT_EQ(NamesOf(*list), (std::set<std::string>{"M2", "P2", "P1", "M0", "P0"}));
}

TEST(MemberCache, WithoutRulesAClassShowsThePublishedPropertiesOfAllLevelsAndNoMethods)
{
  const TMemberListPtr list = TDispatchWrapperData::GetMemberListForClass(TLevel1::ClassMeta());
  EXPECT_EQ(NamesOf(*list), (std::set<std::string>{"P1", "P0"}));
}

TEST(MemberCache, TheFirstRegistrationOfAClassFixesItsMembers)
{
  // Without a filter a class shows no methods, so finding Run in the second, unfiltered request
  // proves that the list from the first was kept.
  TDispatchWrapperData::RegisterClassInCache(TFirstAsked::ClassMeta(), PublicMethods);
  const TMemberListPtr later = TDispatchWrapperData::GetMemberListForClass(TFirstAsked::ClassMeta());
  EXPECT_TRUE(later->Contains("Run"));
}

TEST(MemberCache, DeclaredExposureExclusionsAliasesAndHiding)
{
  const TMemberListPtr list = TDispatchWrapperData::GetMemberListForClass(TDeclared::ClassMeta());
  EXPECT_EQ(NamesOf(*list), (std::set<std::string>{"Add", "Count2", "Shown", "Visible", "ExposedAsItself"}))
    << "excluded names match exactly, an alias replaces the name, hidden methods and public properties stay out";
  // Lookup ignores case, unlike the matching of excluded names.
  EXPECT_TRUE(list->Contains("COUNT2"));
  EXPECT_FALSE(list->Contains("Count"));
}

TEST(MemberCache, ThreadsAskingForOneClassShareOneList)
{
  // Sized before the tasks are made, since each holds a reference to its own element; growing the
  // vector later would break those references. Separate elements also need no lock.
  std::vector<TMemberListPtr> lists(8);
  std::vector<std::function<void()>> tasks;
  for (TMemberListPtr& list : lists)
    tasks.push_back([&list] { list = TDispatchWrapperData::GetMemberListForClass(TRacedFor::ClassMeta()); });
  // All tasks must have finished before the results are read.
  Kavlo::Testing::RunConcurrently(tasks);
  // Compares pointers: the threads must get the same list object, not merely equal contents.
  for (const TMemberListPtr& list : lists)
    EXPECT_EQ(list, lists.front());
}

TEST(MemberCache, RegisteredMethodsJoinTheListBehindDeclaredMembers)
{
  const TClassMeta& meta = TLevel1::ClassMeta();
  // Nothing here removes the registered names again, so the tests above that expect exact names
  // for TLevel1 and TLevel2 have to run before this one in a process.
  TDispatchWrapperRegistry::RegisterMethod(meta, "M1", "Run1");
  TDispatchWrapperRegistry::RegisterMethod(meta, "M0", "P1"); // the property keeps its name
  // No filter is passed, so M1 would not show by itself; it is there only through its
  // registration.
  const TMemberListPtr list = TDispatchWrapperData::GetMemberListForClass(meta);
  // Stops the test here if the name is absent, because the next line dereferences the result.
  ASSERT_TRUE(list->Find("run1"));
  EXPECT_EQ(list->Find("run1")->Method->Name, "M1");
  EXPECT_TRUE(list->Find("P1")->Property);

  // A subclass sees its ancestors' registered methods.
  EXPECT_TRUE(TDispatchWrapperData::GetMemberListForClass(TLevel2::ClassMeta(), PublicMethods)->Contains("Run1"));
}
