#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Support/VariableNamespaces.h"

namespace ProjectTest {

// Registers the project model's types with the service container and the
// serialization registry, once per process.
inline void RegisterProjectTypes()
{
  static const bool registered = [] {
    Kavlo::Testing::RegisterVariableTypes();
    Kavlo::TTargetParamValueList::RegisterTypes();
    Kavlo::TSerializationRegistry::RegisterClass<Kavlo::TTargetParameter>();
    Kavlo::TSerializationRegistry::RegisterClass<Kavlo::TTargetParametersCollection>();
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

} // namespace ProjectTest
