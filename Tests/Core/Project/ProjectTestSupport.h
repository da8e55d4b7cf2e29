#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.Root.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/Project/Kavlo.Core.Project.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Support/VariableNamespaces.h"

#include <variant>

namespace ProjectTest {

// A deep copy of an object tree through the member metadata: the copier
// the object format installs for cloning actions, in small.
inline Kavlo::ISerializablePtr CopyTree(const Kavlo::ISerializablePtr& source, const Kavlo::ISerializablePtr& root)
{
  using namespace Kavlo;
  const TClassMeta* meta = ClassMetaOf(*source);
  const auto copy = std::dynamic_pointer_cast<ISerializable>(meta->Create());
  for (const TPropertyMeta* property : meta->AllProperties())
    std::visit(
      [&](const auto& accessor) {
        if constexpr (requires { accessor.Set; })
          if (accessor.Set)
            accessor.Set(*copy, accessor.Get(*source));
      },
      property->Accessor);
  copy->SetObjectID(source->GetObjectID());
  copy->SetRootObject(root);
  source->GetChildren([&](const ISerializablePtr& child) { copy->AddChildObject(CopyTree(child, root)); });
  copy->Loaded();
  return copy;
}

// Registers the project model's types and the action classes it is built
// from with the service container (unless they are registered) and the
// serialization registry, once per process.
inline void RegisterProjectTypes()
{
  using Kavlo::Testing::RegisterUnlessRegistered;
  static const bool registered = [] {
    Kavlo::Testing::RegisterVariableTypes();
    Kavlo::TTargetParamValueList::RegisterTypes();
    Kavlo::RegisterBaseAction();
    Kavlo::TBuildScript::RegisterTypes();
    RegisterUnlessRegistered<Kavlo::IRootAction>(&Kavlo::TRootAction::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::ITargetCollection>(&Kavlo::TTarget::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::IZBProject>(&Kavlo::TZBProject::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::IZBActionValidateErrorList>(&Kavlo::TZBActionValidateErrorList::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::IZBAntiRecursionStack>(&Kavlo::TZBAntiRecursionStack::RegisterTypes);
    Kavlo::TZBAction::SetObjectCopier(CopyTree);
    return true;
  }();
  (void)registered;
}

// The serialize names of the object's children, in order.
inline std::vector<std::string> ChildNames(Kavlo::ISerializable& object)
{
  std::vector<std::string> names;
  object.GetChildren([&](const Kavlo::ISerializablePtr& child) {
    names.push_back(Kavlo::GetSerializeName(*child->GetImplementation()));
  });
  return names;
}

// A plain action with a description, added under parent.
inline Kavlo::IZBActionPtr AddAction(const Kavlo::IZBActionPtr& parent, const std::string& description)
{
  const auto action = std::make_shared<Kavlo::TZBAction>();
  action->SetDescription(description);
  action->SetParent(parent);
  return action;
}

} // namespace ProjectTest
