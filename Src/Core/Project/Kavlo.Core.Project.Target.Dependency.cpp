/*
 * Holds the dependencies of an action list and makes them persistent. A TTargetDependency owns one
 * parameter list for its whole life, and other lists are applied to it rather than put in its
 * place. TTargetDependencies keeps shared pointers to such objects in order. Both expose their
 * contents through GetChildren when written and take them back one by one through AddChildObject
 * when read. Cloning a collection clones each dependency, whereas Assign shares them.
 */
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ListIndex.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

// TTargetDependency

TTargetDependency::TTargetDependency() : FParams(std::make_shared<TTargetParamValueList>()) {}

TTargetDependency::TTargetDependency(const std::string& ATargetID, const ITargetParamValueListPtr& AParams,
                                     bool AResetDependencyChain, bool AEnabled)
  : TTargetDependency()
{
  // The delegated default constructor has already made FParams, so there is a list to apply to; a
  // null AParams leaves it empty. Delegation rules out further member initializers, hence the
  // assignments here.
  FTargetID = ATargetID;
  if (AParams)
    FParams->Apply(AParams);
  FResetDependencyChain = AResetDependencyChain;
  FEnabled = AEnabled;
}

const TClassMeta& TTargetDependency::ClassMeta()
{
  // The static reference makes the registration run once, on the first call; later calls return
  // the same description.
  static const TClassMeta& meta =
    TClassBuilder<TTargetDependency>("TTargetDependency", &TSerializableObject::ClassMeta())
      .SerializeAs("target.dependency")
      .Property("TargetID", &TTargetDependency::GetTargetID, &TTargetDependency::SetTargetID)
      .Property("Params", &TTargetDependency::GetParams, &TTargetDependency::SetParams)
      .Property("Enabled", &TTargetDependency::GetEnabled, &TTargetDependency::SetEnabled)
      .Property("ResetDependencyChain", &TTargetDependency::GetResetDependencyChain,
                &TTargetDependency::SetResetDependencyChain)
      .Register();
  return meta;
}

void TTargetDependency::GetChildren(const TSerializeChildProc& proc)
{
  TSerializableObject::GetChildren(proc);
  // Values that do not support ISerializable are passed over, so they are not offered as children.
  for (const ITargetParamValuePtr& value : FParams->ToList())
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(value))
      proc(child);
}

void TTargetDependency::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // Only parameter values enter the list; a child of another kind gets no further than the base
  // class.
  if (const auto value = std::dynamic_pointer_cast<ITargetParamValue>(child))
    FParams->Add(value);
}

bool TTargetDependency::GetEnabled()
{
  return FEnabled;
}

void TTargetDependency::SetEnabled(bool Value)
{
  FEnabled = Value;
}

bool TTargetDependency::GetResetDependencyChain()
{
  return FResetDependencyChain;
}

void TTargetDependency::SetResetDependencyChain(bool Value)
{
  FResetDependencyChain = Value;
}

std::string TTargetDependency::GetTargetID()
{
  return FTargetID;
}

void TTargetDependency::SetTargetID(const std::string& ATargetID)
{
  FTargetID = ATargetID;
}

ITargetParamValueListPtr TTargetDependency::GetParams()
{
  return FParams;
}

void TTargetDependency::SetParams(const ITargetParamValueListPtr& AParams)
{
  FParams->Apply(AParams);
}

ITargetDependencyPtr TTargetDependency::Clone()
{
  // The constructor applies FParams to a new list, so adding a value to the clone's list does not
  // add it to this one.
  return std::make_shared<TTargetDependency>(FTargetID, FParams, FResetDependencyChain, FEnabled);
}

// TTargetDependencies

TTargetDependencies::TTargetDependencies(const TTargetDependencyList& dependencies)
{
  // Each entry is dereferenced, so the list must not hold null pointers.
  for (const ITargetDependencyPtr& dependency : dependencies)
    FDependencies.push_back(dependency->Clone());
}

const TClassMeta& TTargetDependencies::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TTargetDependencies>("TTargetDependencies", &TSerializableObject::ClassMeta())
      .SerializeAs("target.dependencies")
      .Register();
  return meta;
}

void TTargetDependencies::GetChildren(const TSerializeChildProc& proc)
{
  for (const ITargetDependencyPtr& dependency : FDependencies)
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(dependency))
      proc(child);
}

void TTargetDependencies::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // Children are appended as they arrive, so the order in the file becomes the dependency order.
  if (const auto dependency = std::dynamic_pointer_cast<ITargetDependency>(child))
    FDependencies.push_back(dependency);
}

int TTargetDependencies::GetCount()
{
  return static_cast<int>(FDependencies.size());
}

TTargetDependencyList& TTargetDependencies::GetItems()
{
  return FDependencies;
}

ITargetDependencyPtr TTargetDependencies::GetItem(int AIndex)
{
  return ListItem(FDependencies, AIndex);
}

void TTargetDependencies::SetItem(int AIndex, const ITargetDependencyPtr& ATargetDependency)
{
  // ListItem gives the slot itself, so this replaces the pointer at that place; whoever else holds
  // the old object keeps it unchanged.
  ListItem(FDependencies, AIndex) = ATargetDependency;
}

void TTargetDependencies::Assign(const ITargetDependenciesPtr& ATargetDependencies)
{
  // The copy is complete before the old list is given up, so a failure while copying leaves the
  // collection as it was.
  TTargetDependencyList items = ATargetDependencies->GetItems();
  FDependencies = std::move(items);
}

int TTargetDependencies::IndexOf(const std::string& AKey)
{
  const auto found = std::ranges::find_if(FDependencies, [&](const ITargetDependencyPtr& dependency) {
    return Platform::SameName(dependency->GetTargetID(), AKey);
  });
  // The distance from the start is the index: with the targets "Build" and "Test", the key "test"
  // gives 1.
  return found == FDependencies.end() ? -1 : static_cast<int>(found - FDependencies.begin());
}

void TTargetDependencies::Clear()
{
  FDependencies.clear();
}

void TTargetDependencies::Delete(const ITargetDependencyPtr& ATargetDependency)
{
  // Compares pointers, not target IDs, so a clone of an entry is not found. If the same object is
  // listed twice, only the first entry goes.
  if (const auto found = std::ranges::find(FDependencies, ATargetDependency); found != FDependencies.end())
    FDependencies.erase(found);
}

void TTargetDependencies::Add(const std::string& ATargetID, const ITargetParamValueListPtr& AParams,
                              bool AResetDependencyChain, bool AEnabled)
{
  // Target IDs are not checked for duplicates; with two entries for one target, IndexOf finds the
  // earlier.
  FDependencies.push_back(std::make_shared<TTargetDependency>(ATargetID, AParams, AResetDependencyChain, AEnabled));
}

ITargetDependenciesPtr TTargetDependencies::Clone()
{
  // Passing the plain list selects the constructor that clones each entry, so changing a target ID
  // in the copy leaves this collection alone.
  return std::make_shared<TTargetDependencies>(FDependencies);
}

} // namespace Kavlo
