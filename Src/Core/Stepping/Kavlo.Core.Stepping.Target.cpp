/*
 * Provides typed, serializable variables that are fixed to the parameter scope, and the namespace
 * that holds them. Setting a parameter type also sets the variable type beneath it, so the two
 * agree as long as changes go through SetParamType. The collection keeps no list of its own:
 * parameters are stored as variables of its namespace base and cast back when they are listed or
 * looked up. Serialization uses the same store, reading it through GetChildren and filling it
 * through AddChildObject.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Target.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"

namespace Kavlo {

using Platform::Variant;

namespace {
// Calling ClassMeta during static initialization registers both classes at start-up. Without these
// two references a class would be registered only once some code happened to ask for its
// ClassMeta.
[[maybe_unused]] const TClassMeta& DeclaredParameter = TTargetParameter::ClassMeta();
[[maybe_unused]] const TClassMeta& DeclaredParameters = TTargetParametersCollection::ClassMeta();
} // namespace

template <>
const TEnumMeta& EnumMetaOf<TTargetParamType>()
{
  // The names stand in the order of the enumerators: paBoolean has the value 3 and is the fourth
  // name. A new type must be added at the same place in both lists.
  static const TEnumMeta meta{"TTargetParamType", {"paString", "paInteger", "paFloat", "paBoolean", "paDateTime"}};
  return meta;
}

// TTargetParameter

TTargetParameter::TTargetParameter()
{
  TCustomVariable::SetVariableScope(TVariableScope::vtParameters);
  SetParamType(TTargetParamType::paString);
}

TTargetParameter::TTargetParameter(const TTargetParameter& source)
  : TCustomVariable(source)
{
  // Goes through SetParamType rather than copying the field, so that the variable type is set
  // along with it.
  SetParamType(source.FParamType);
  FReturnValueTo = source.FReturnValueTo;
  FDisplayOrder = source.FDisplayOrder;
}

const TClassMeta& TTargetParameter::ClassMeta()
{
  // The local static runs the builder once, on the first call, even when threads compete. Asking
  // for the base class's ClassMeta inside it makes the base exist first, whatever the order of
  // static initialization. NotStored, Default and Stored each refer to the property just before
  // them.
  static const TClassMeta& meta =
      TClassBuilder<TTargetParameter>("TTargetParameter", &TCustomVariable::ClassMeta())
          .SerializeAs("target.arg")
          .SerializeClassAlias("TZBActionListParameter")
          .Property("Name", &TTargetParameter::GetName, &TTargetParameter::SetName)
          .Property("AsVariant", static_cast<Variant (TCustomVariable::*)()>(&TCustomVariable::GetAsVariant),
                    &TCustomVariable::SetAsVariant)
          .NotStored()
          .Property("ParamType", &TTargetParameter::GetParamType, &TTargetParameter::SetParamType)
          .Default(TTargetParamType::paString)
          .Property("ReturnValueTo", &TTargetParameter::GetReturnValueToVariable,
                    &TTargetParameter::SetReturnValueToVariable)
          .Property("DisplayOrder", &TTargetParameter::GetDisplayOrder, &TTargetParameter::SetDisplayOrder)
          .Property("DefaultValue", &TTargetParameter::GetDefaultValue, &TTargetParameter::SetDefaultValue)
          .Stored(&TTargetParameter::GetDefaultStored)
          .Register();
  return meta;
}

TVariableScope TTargetParameter::GetVariableScope()
{
  return TVariableScope::vtParameters;
}

void TTargetParameter::SetVariableScope(TVariableScope value)
{
  TCustomVariable::SetVariableScope(value);
  // Whatever scope the caller passes, the parameter ends up in vtParameters.
  TCustomVariable::SetVariableScope(TVariableScope::vtParameters);
}

IVariablePtr TTargetParameter::Clone()
{
  return std::make_shared<TTargetParameter>(*this);
}

TTargetParamType TTargetParameter::GetParamType()
{
  return Locked(FParamType);
}

void TTargetParameter::SetParamType(TTargetParamType newValue)
{
  Store(FParamType, newValue);
  // Maps each parameter type to its variable type, for example paFloat to btDouble. There is no
  // default branch, so a new enumerator needs its own case or the variable would keep its previous
  // type.
  switch (newValue) {
    case TTargetParamType::paString:
      SetVariableType(TVariableType::btString);
      break;
    case TTargetParamType::paInteger:
      SetVariableType(TVariableType::btInteger);
      break;
    case TTargetParamType::paFloat:
      SetVariableType(TVariableType::btDouble);
      break;
    case TTargetParamType::paBoolean:
      SetVariableType(TVariableType::btBoolean);
      break;
    case TTargetParamType::paDateTime:
      SetVariableType(TVariableType::btDateTime);
      break;
  }
}

std::string TTargetParameter::GetReturnValueToVariable()
{
  return Locked(FReturnValueTo);
}

void TTargetParameter::SetReturnValueToVariable(const std::string& value)
{
  Store(FReturnValueTo, value);
}

int TTargetParameter::GetDisplayOrder()
{
  return Locked(FDisplayOrder);
}

void TTargetParameter::SetDisplayOrder(int value)
{
  Store(FDisplayOrder, value);
}

// TTargetParametersCollection

TTargetParametersCollection::TTargetParametersCollection()
{
  SetName("TargetParameters");
}

TTargetParametersCollection::~TTargetParametersCollection()
{
  Clear();
}

const TClassMeta& TTargetParametersCollection::ClassMeta()
{
  static const TClassMeta& meta =
      TClassBuilder<TTargetParametersCollection>("TTargetParametersCollection", &TVariableNamespace::ClassMeta())
          .SerializeAs("target.args")
          .SerializeAsAlias("actionlist.parameters")
          .SerializeClassAlias("TZBActionListParametersCollection")
          .Register();
  return meta;
}

void TTargetParametersCollection::GetChildren(const TSerializeChildProc& proc)
{
  // ToList returns a separate vector, so proc may add or remove parameters without disturbing this
  // loop.
  for (const ITargetParameterPtr& parameter : ToList())
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(parameter))
      proc(child);
}

void TTargetParametersCollection::AddChildObject(const ISerializablePtr& child)
{
  // A child that is not a parameter is ignored without an error.
  if (const auto parameter = std::dynamic_pointer_cast<ITargetParameter>(child))
    AddExistingParameter(parameter);
}

ITargetParameterPtr TTargetParametersCollection::AddNewParameter(const std::string& AName)
{
  const auto parameter = std::make_shared<TTargetParameter>();
  // Named before it is added, because the namespace finds its variables by name.
  parameter->SetName(AName);
  AddVariable(parameter);
  return parameter;
}

void TTargetParametersCollection::AddExistingParameter(const ITargetParameterPtr& value)
{
  // The value must not be null, unlike in RemoveParam. The scope is set again here because another
  // implementation of ITargetParameter may arrive with a different one.
  value->SetVariableScope(TVariableScope::vtParameters);
  AddVariable(value);
}

void TTargetParametersCollection::RemoveParam(const ITargetParameterPtr& value)
{
  // Removal goes by name, so the object passed need not be the very one that is stored.
  if (value)
    RemoveVariable(value->GetName());
}

ITargetParameterPtr TTargetParametersCollection::GetParamByName(const std::string& index)
{
  return InterfaceCast<ITargetParameter>(GetVariable(index));
}

TTargetParameterList TTargetParametersCollection::ToList()
{
  TTargetParameterList result;
  for (const IVariablePtr& variable : Variables())
    result.push_back(InterfaceCast<ITargetParameter>(variable));
  return result;
}

ITargetParametersCollectionPtr TTargetParametersCollection::Clone()
{
  const auto clone = std::make_shared<TTargetParametersCollection>();
  // Each parameter is cloned before it is added, so changing a value in the copy leaves the
  // original alone.
  for (const ITargetParameterPtr& parameter : ToList())
    clone->AddExistingParameter(InterfaceCast<ITargetParameter>(parameter->Clone()));
  clone->SetName("ClonedTargetParameters");
  return clone;
}

IVariableNameSpacePtr TTargetParametersCollection::DoThreadSafeClone()
{
  // The deep copy shares no parameter objects with this collection, which lets another thread work
  // on it.
  return Clone();
}

} // namespace Kavlo
