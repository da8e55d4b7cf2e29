#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Boolean.h"

namespace Kavlo {

TBooleanDescriptor::TBooleanDescriptor(bool value) : FValue(value) {}

IDescriptorPtr TBooleanDescriptor::Create(bool value)
{
  return std::make_shared<TBooleanDescriptor>(value);
}

bool TBooleanDescriptor::TryGetValue(const IDescriptorPtr& descriptor, bool& value)
{
  const auto boolean = std::dynamic_pointer_cast<IBooleanDescriptor>(descriptor);
  value = boolean && boolean->BoolValue();
  return boolean != nullptr;
}

std::string TBooleanDescriptor::GetObjectTypeName()
{
  return "boolean";
}

std::vector<std::string> TBooleanDescriptor::GetMemberNames()
{
  return {};
}

bool TBooleanDescriptor::TryGetMember(const std::string& /*name*/, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  return false;
}

TDescriptorValue TBooleanDescriptor::GetValue()
{
  return TDescriptorValue(FValue);
}

bool TBooleanDescriptor::BoolValue()
{
  return FValue;
}

} // namespace Kavlo
