/*
 * Covers the values passed to targets, the dependencies that carry them, the declared parameters
 * and the stack that guards against recursion. Much of it pins down what is shared and what is
 * copied: applying or cloning may create new containers around the same value objects, while
 * cloning a parameter collection copies the parameters too. Name rules differ as well, since
 * values are looked up by exact name but parameters, dependency IDs and stack entries without
 * regard to case. The dependency and value tests build their input with one helper.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using Platform::Variant;

using ProjectTest::ChildNames;

namespace {

// Pairs are added in the given order, and a repeated name gives a further entry instead of
// replacing the earlier one.
ITargetParamValueListPtr Values(std::initializer_list<std::pair<std::string, std::string>> pairs)
{
  const auto list = std::make_shared<TTargetParamValueList>();
  for (const auto& [name, value] : pairs)
    list->AddParamValue(name, value);
  return list;
}

// The aliases below give one fixture several names, so the tests are grouped by subject while
// sharing the type registration.
class ProjectModelTest : public testing::Test
{
protected:
  void SetUp() override { ProjectTest::RegisterProjectTypes(); }
};

using ParamValueTest = ProjectModelTest;
using DependencyTest = ProjectModelTest;
using ParameterTest = ProjectModelTest;

} // namespace

TEST_F(ParamValueTest, NamesCompareExactlyAndDuplicatesStay)
{
  const ITargetParamValueListPtr list = Values({{"Path", "a"}, {"path", "b"}, {"Path", "c"}});
  // A lookup gives the first exact match, so the second "Path" at index 2 is reachable only by
  // position. "PATH" matches neither spelling.
  EXPECT_EQ(list->IndexOfName("Path"), 0);
  EXPECT_EQ(list->IndexOfName("path"), 1);
  EXPECT_EQ(list->IndexOfName("PATH"), -1);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetParameterValueItem(2)->GetValue(), "c");
  EXPECT_EQ(list->GetParameterValueItem(2)->GetOutVariableName(), "");
  EXPECT_THROW(list->GetParameterValueItem(3), Exception);
  EXPECT_THROW(list->GetParameterValueItem(-1), Exception);
}

TEST_F(ParamValueTest, ToListAndApplyShareTheValueObjects)
{
  const ITargetParamValueListPtr source = Values({{"A", "1"}, {"B", "2"}});
  TTargetParamValues copy = source->ToList();
  // The returned vector is separate from the list, so adding to it leaves the source at 2 entries.
  copy.push_back(std::make_shared<TTargetParamValue>());
  EXPECT_EQ(source->GetCount(), 2);

  const ITargetParamValueListPtr target = Values({{"X", "x"}});
  // Apply replaces the content instead of adding to it: X goes and the two source entries take its
  // place. They are the same objects, so a value changed in the target also changes in the source.
  target->Apply(source);
  ASSERT_EQ(target->GetCount(), 2);
  target->GetParameterValueItem(0)->SetValue("changed");
  EXPECT_EQ(source->GetParameterValueItem(0)->GetValue(), "changed");

  // Removal goes by object identity. The source's entry is found because Apply shared it, while
  // the new value object on the next line is in no list and changes nothing.
  target->Remove(source->GetParameterValueItem(1));
  target->Remove(std::make_shared<TTargetParamValue>());
  EXPECT_EQ(target->GetCount(), 1);
  // Applying a list to itself must keep its entry; clearing the target before reading the source
  // would lose it.
  target->Apply(target);
  EXPECT_EQ(target->GetCount(), 1);
}

TEST_F(ParamValueTest, ValuesAreTheListsChildren)
{
  const auto list = std::make_shared<TTargetParamValueList>();
  list->AddChildObject(std::make_shared<TTargetParamValue>());
  // A child of another class is ignored without an exception, so just the value object remains.
  list->AddChildObject(std::make_shared<TTargetParamValueList>());
  EXPECT_EQ(ChildNames(*list), std::vector<std::string>{"target.argvalue"});
}

TEST_F(DependencyTest, NewDependencyDefaults)
{
  TTargetDependency dependency;
  EXPECT_TRUE(dependency.GetEnabled());
  EXPECT_FALSE(dependency.GetResetDependencyChain());
  EXPECT_EQ(dependency.GetTargetID(), "");
  // A new dependency already owns an empty parameter list, so callers need no null check before
  // using it.
  ASSERT_TRUE(dependency.GetParams());
  EXPECT_EQ(dependency.GetParams()->GetCount(), 0);
}

TEST_F(DependencyTest, CollectionOperations)
{
  const auto source = std::make_shared<TTargetDependencies>();
  TTargetDependencies& dependencies = *source;
  dependencies.Add("{AAA}", nullptr, false, true);
  dependencies.Add("{BBB}", Values({{"P", "1"}}), true, false);
  dependencies.Add("{CCC}", nullptr, false, true);
  // Target IDs are compared without regard to case, and a missing one gives -1.
  EXPECT_EQ(dependencies.IndexOf("{bbb}"), 1);
  EXPECT_EQ(dependencies.IndexOf("{DDD}"), -1);

  TTargetDependencies other;
  other.Add("{CCC}", nullptr, false, true);
  // Delete compares objects and not IDs. The {CCC} entry of the other collection is a different
  // object, so the count stays 3; the collection's own third entry is then removed.
  dependencies.Delete(other.GetItem(0));
  EXPECT_EQ(dependencies.GetCount(), 3);
  const ITargetDependencyPtr third = dependencies.GetItem(2);
  dependencies.Delete(third);
  ASSERT_EQ(dependencies.GetCount(), 2);
  EXPECT_EQ(dependencies.GetItem(1)->GetTargetID(), "{BBB}");
  EXPECT_THROW(dependencies.GetItem(2), Exception);

  const auto target = std::make_shared<TTargetDependencies>();
  target->Add("{X}", nullptr, false, true);
  target->Add("{Y}", nullptr, false, true);
  target->Add("{Z}", nullptr, false, true);
  // The three earlier entries are replaced by the source's two, and the dependency objects are
  // shared and not copied.
  target->Assign(source);
  ASSERT_EQ(target->GetCount(), 2);
  EXPECT_EQ(target->GetItem(0), dependencies.GetItem(0));
  EXPECT_EQ(target->GetItem(1), dependencies.GetItem(1));
}

TEST_F(DependencyTest, CloneCopiesDependenciesButSharesParameterValues)
{
  const auto source = std::make_shared<TTargetDependencies>();
  source->Add("{AAA}", Values({{"P", "1"}}), true, true);
  // Clone goes down two levels: the dependency and its parameter list are new, but the value
  // objects in that list are shared.
  const ITargetDependenciesPtr clone = source->Clone();
  ASSERT_EQ(clone->GetCount(), 1);
  const ITargetDependencyPtr original = source->GetItem(0);
  const ITargetDependencyPtr copy = clone->GetItem(0);
  EXPECT_NE(copy, original);
  EXPECT_NE(copy->GetParams(), original->GetParams());
  EXPECT_EQ(copy->GetTargetID(), "{AAA}");
  EXPECT_TRUE(copy->GetResetDependencyChain());

  copy->SetEnabled(false);
  EXPECT_TRUE(original->GetEnabled());
  // Writing "2" through the copy therefore also changes the original, unlike the enabled flag set
  // just before, which belongs to the dependency itself.
  copy->GetParams()->GetParameterValueItem(0)->SetValue("2");
  EXPECT_EQ(original->GetParams()->GetParameterValueItem(0)->GetValue(), "2");
}

TEST_F(DependencyTest, ParameterValuesAreTheDependencysChildren)
{
  TTargetDependency dependency("{AAA}", Values({{"P", "1"}, {"Q", "2"}}), false, true);
  EXPECT_EQ(ChildNames(dependency), (std::vector<std::string>{"target.argvalue", "target.argvalue"}));
  // Value children go into the dependency's parameter list, which grows from 2 to 3.
  dependency.AddChildObject(std::make_shared<TTargetParamValue>());
  EXPECT_EQ(dependency.GetParams()->GetCount(), 3);

  const auto params = Values({{"R", "3"}});
  const ITargetParamValueListPtr own = dependency.GetParams();
  // SetParams takes over the content and keeps the dependency's own list object. A pointer fetched
  // earlier stays current, and its count falls from 3 to 1.
  dependency.SetParams(params);
  EXPECT_EQ(dependency.GetParams(), own);
  EXPECT_EQ(own->GetCount(), 1);
}

TEST_F(ParameterTest, NewParameterDefaultsAndStoredProperties)
{
  const auto parameter = std::make_shared<TTargetParameter>();
  EXPECT_EQ(parameter->GetVariableScope(), TVariableScope::vtParameters);
  EXPECT_EQ(parameter->GetParamType(), TTargetParamType::paString);
  EXPECT_EQ(parameter->GetVariableType(), TVariableType::btString);
  EXPECT_EQ(parameter->GetDisplayOrder(), 0);
  EXPECT_EQ(GetSerializeName(*parameter), "target.arg");

  const TPropertyMeta* paramType = TTargetParameter::ClassMeta().FindProperty("ParamType");
  // Both the property and its optional default have to exist before the next line reads the value.
  ASSERT_TRUE(paramType && paramType->Default);
  EXPECT_EQ(*paramType->Default, 0);
  EXPECT_FALSE(TTargetParameter::ClassMeta().FindProperty("AsVariant")->IsStored(*parameter));

  // The scope of a target parameter is fixed, so setting another one has no effect and raises no
  // exception.
  parameter->SetVariableScope(TVariableScope::vtProject);
  EXPECT_EQ(parameter->GetVariableScope(), TVariableScope::vtParameters);
}

TEST_F(ParameterTest, ParamTypeSetsTheVariableType)
{
  const std::pair<TTargetParamType, TVariableType> cases[] = {
    {TTargetParamType::paString, TVariableType::btString},     {TTargetParamType::paInteger, TVariableType::btInteger},
    {TTargetParamType::paFloat, TVariableType::btDouble},      {TTargetParamType::paBoolean, TVariableType::btBoolean},
    {TTargetParamType::paDateTime, TVariableType::btDateTime},
  };
  for (const auto& [paramType, variableType] : cases) {
    // A new parameter for each case keeps one type from influencing the next. The streamed number
    // identifies the failing case.
    TTargetParameter parameter;
    parameter.SetParamType(paramType);
    EXPECT_EQ(parameter.GetVariableType(), variableType) << static_cast<int>(paramType);
  }
}

TEST_F(ParameterTest, CloneKeepsTheParameterFields)
{
  TTargetParameter parameter;
  parameter.SetName("Flag");
  parameter.SetParamType(TTargetParamType::paBoolean);
  parameter.SetDisplayOrder(4);
  parameter.SetReturnValueToVariable("RESULT");
  // Clone returns a more general type, so the cast also proves that the copy is still a target
  // parameter and not a plain variable.
  const auto clone = std::dynamic_pointer_cast<ITargetParameter>(parameter.Clone());
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetName(), "Flag");
  EXPECT_EQ(clone->GetParamType(), TTargetParamType::paBoolean);
  EXPECT_EQ(clone->GetVariableType(), TVariableType::btBoolean);
  EXPECT_EQ(clone->GetDisplayOrder(), 4);
  EXPECT_EQ(clone->GetReturnValueToVariable(), "RESULT");
  EXPECT_EQ(clone->GetVariableScope(), TVariableScope::vtParameters);
}

TEST_F(ParameterTest, CollectionCloneIsDeep)
{
  const auto parameters = std::make_shared<TTargetParametersCollection>();
  EXPECT_EQ(parameters->GetName(), "TargetParameters");
  for (const char* name : {"A", "B", "C"})
    parameters->AddNewParameter(name)->SetAsVariant(Variant(std::string("source")));
  const ITargetParametersCollectionPtr clone = parameters->Clone();
  // The clone gets a fixed name and does not take the one of its source.
  EXPECT_EQ(clone->GetName(), "ClonedTargetParameters");
  const TTargetParameterList copies = clone->ToList();
  const TTargetParameterList originals = parameters->ToList();
  // Checking the size first keeps the loop from indexing past the end of either vector.
  ASSERT_EQ(copies.size(), 3u);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_NE(copies[i], originals[i]);
    EXPECT_EQ(copies[i]->GetName(), originals[i]->GetName());
  }
  // The lookup ignores case, so "b" finds B. Only the clone's parameter changes, which shows that
  // the parameters themselves were copied.
  clone->GetParamByName("b")->SetAsVariant(Variant(std::string("clone")));
  EXPECT_EQ(parameters->GetParamByName("B")->GetAsString(), "source");
  EXPECT_EQ(parameters->ThreadSafeClone()->GetName(), "ClonedTargetParameters");
}

TEST_F(ParameterTest, CollectionMembership)
{
  const auto parameters = std::make_shared<TTargetParametersCollection>();
  parameters->AddNewParameter("One");
  // Removing null is allowed and changes nothing.
  parameters->RemoveParam(nullptr);
  EXPECT_EQ(parameters->GetCount(), 1);
  EXPECT_EQ(parameters->GetParamByName("missing"), nullptr);

  parameters->AddChildObject(std::make_shared<TTargetParameter>());
  // A plain variable is dropped silently when it arrives as a child, so the count is 2: One and
  // the unnamed parameter.
  parameters->AddChildObject(std::make_shared<TVariable>());
  EXPECT_EQ(parameters->GetCount(), 2);
  EXPECT_EQ(ChildNames(*parameters), (std::vector<std::string>{"target.arg", "target.arg"}));

  parameters->RemoveParam(parameters->GetParamByName("ONE"));
  EXPECT_EQ(parameters->GetCount(), 1);

  // A plain variable put in through the namespace interface is refused.
  EXPECT_THROW(parameters->AddVariable(std::make_shared<TVariable>()), Exception);
  // The refused variable must not stay behind. ToList hands out target parameters, so the
  // collection may hold nothing else.
  EXPECT_EQ(parameters->GetCount(), 1);
  EXPECT_NO_THROW(parameters->ToList());
}

TEST(AntiRecursionStackTest, RefusesNamesOnTheStackWithoutRegardToCase)
{
  TZBAntiRecursionStack stack;
  EXPECT_TRUE(stack.Push("A"));
  // A refused name is not put on the stack, so no Pop is due for it: the pops give B, then A, then
  // an empty string for the empty stack.
  EXPECT_FALSE(stack.Push("a"));
  EXPECT_TRUE(stack.Push("B"));
  EXPECT_EQ(stack.Pop(), "B");
  EXPECT_EQ(stack.Pop(), "A");
  EXPECT_EQ(stack.Pop(), "");
  // Once popped, a name may be pushed again; the stack remembers just what is on it now.
  EXPECT_TRUE(stack.Push("A"));
  stack.Clear();
  EXPECT_EQ(stack.Pop(), "");
}
