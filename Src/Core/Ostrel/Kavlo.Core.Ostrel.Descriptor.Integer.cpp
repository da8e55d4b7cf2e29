/*
 * Wraps one 64-bit integer, set at construction, as a descriptor that offers no members.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"

namespace Kavlo {

TIntegerDescriptor::TIntegerDescriptor(std::int64_t value) : FValue(value) {}

IDescriptorPtr TIntegerDescriptor::Create(std::int64_t value)
{
  return std::make_shared<TIntegerDescriptor>(value);
}

bool TIntegerDescriptor::TryGetValue(const IDescriptorPtr& descriptor, std::int64_t& value)
{
  // The cast asks for the interface, so another class implementing IIntegerDescriptor is accepted
  // too. A null pointer or another kind gives 0 and false, so only the result tells a real 0 from
  // a failure.
  const auto integer = std::dynamic_pointer_cast<IIntegerDescriptor>(descriptor);
  value = integer ? integer->IntegerValue() : 0;
  return integer != nullptr;
}

std::string TIntegerDescriptor::GetObjectTypeName()
{
  return "integer";
}

std::vector<std::string> TIntegerDescriptor::GetMemberNames()
{
  return {};
}

bool TIntegerDescriptor::TryGetMember(const std::string& /*name*/, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  return false;
}

TDescriptorValue TIntegerDescriptor::GetValue()
{
  return TDescriptorValue(FValue);
}

std::int64_t TIntegerDescriptor::IntegerValue()
{
  return FValue;
}

} // namespace Kavlo
