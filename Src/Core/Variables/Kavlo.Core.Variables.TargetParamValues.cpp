/*
 * Implements the argument values of a call as serializable objects and the ordered list that holds
 * them. RegisterTypes makes both classes known to the serialization registry. On saving, the list
 * offers its values as children through GetChildren; on loading, AddChildObject puts them back in
 * the order they arrive. The list shares its value objects with callers, so a change to one shows
 * wherever it is held.
 */
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ListIndex.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"

#include <algorithm>

namespace Kavlo {

const TClassMeta& TTargetParamValue::ClassMeta()
{
  // The static local registers the class at the first call and only once, even when several
  // threads make that call.
  static const TClassMeta& meta =
    TClassBuilder<TTargetParamValue>("TTargetParamValue", &TSerializableObject::ClassMeta())
      .SerializeAs("target.argvalue")
      .Property("VariableName", &TTargetParamValue::GetVariableName, &TTargetParamValue::SetVariableName)
      .Property("Value", &TTargetParamValue::GetValue, &TTargetParamValue::SetValue)
      .Property("OutVariableName", &TTargetParamValue::GetOutVariableName, &TTargetParamValue::SetOutVariableName)
      .Register();
  return meta;
}

std::string TTargetParamValue::GetVariableName()
{
  return FVariableName;
}

void TTargetParamValue::SetVariableName(const std::string& value)
{
  FVariableName = value;
}

std::string TTargetParamValue::GetValue()
{
  return FValue;
}

void TTargetParamValue::SetValue(const std::string& value)
{
  FValue = value;
}

std::string TTargetParamValue::GetOutVariableName()
{
  return FOutVariableName;
}

void TTargetParamValue::SetOutVariableName(const std::string& value)
{
  FOutVariableName = value;
}

TTargetParamValueList::~TTargetParamValueList()
{
  FList.clear();
}

const TClassMeta& TTargetParamValueList::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TTargetParamValueList>("TTargetParamValueList", &TSerializableObject::ClassMeta())
      .SerializeAs("target.argvalues")
      .Register();
  return meta;
}

void TTargetParamValueList::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TTargetParamValue>();
  TSerializationRegistry::RegisterClass<TTargetParamValueList>();
}

void TTargetParamValueList::GetChildren(const TSerializeChildProc& proc)
{
  // A value that is not ISerializable is passed over, so it stays in the list but is not offered
  // for serialization.
  for (const ITargetParamValuePtr& value : FList)
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(value))
      proc(child);
}

void TTargetParamValueList::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // The base class is given every child, but only one that is an ITargetParamValue joins the list.
  if (const auto value = std::dynamic_pointer_cast<ITargetParamValue>(child))
    FList.push_back(value);
}

int TTargetParamValueList::GetCount()
{
  return static_cast<int>(FList.size());
}

ITargetParamValuePtr TTargetParamValueList::GetParameterValueItem(int index)
{
  return ListItem(FList, index);
}

void TTargetParamValueList::AddParamValue(const std::string& name, const std::string& value)
{
  // The out variable name stays empty; a caller that needs one must set it on the item.
  const auto item = std::make_shared<TTargetParamValue>();
  item->SetVariableName(name);
  item->SetValue(value);
  FList.push_back(item);
}

void TTargetParamValueList::Add(const ITargetParamValuePtr& value)
{
  FList.push_back(value);
}

void TTargetParamValueList::Remove(const ITargetParamValuePtr& value)
{
  // Compares pointers, not contents: another object with the same name and value is not removed.
  // An object that is not in the list changes nothing.
  if (const auto found = std::ranges::find(FList, value); found != FList.end())
    FList.erase(found);
}

int TTargetParamValueList::IndexOfName(const std::string& name)
{
  // Calls into the entries in turn, so none of them may be null. The match is case-sensitive, and
  // with duplicate names the lowest index is returned.
  const auto found =
    std::ranges::find_if(FList, [&](const ITargetParamValuePtr& value) { return value->GetVariableName() == name; });
  return found == FList.end() ? -1 : static_cast<int>(found - FList.begin());
}

void TTargetParamValueList::Clear()
{
  FList.clear();
}

TTargetParamValues TTargetParamValueList::ToList()
{
  return FList;
}

void TTargetParamValueList::Apply(const ITargetParamValueListPtr& source)
{
  // Taken into a local list before FList is replaced, so a list applied to itself keeps its
  // values. A null source empties the list.
  TTargetParamValues values = source ? source->ToList() : TTargetParamValues();
  FList = std::move(values);
}

} // namespace Kavlo
