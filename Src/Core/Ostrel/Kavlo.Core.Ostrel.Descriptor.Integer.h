/*
 * Declares the interface through which an integer is read back from a descriptor, and the class
 * that holds one.
 */
#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

#include <cstdint>

namespace Kavlo {

// Derived virtually, so that a class combining several such interfaces shares one IDescriptor base
// and converts to it without ambiguity.
class IIntegerDescriptor : public virtual IDescriptor
{
public:
  virtual std::int64_t IntegerValue() = 0;
};

// A 64-bit integer, without members.
class TIntegerDescriptor : public TBaseDescriptor, public IIntegerDescriptor
{
public:
  explicit TIntegerDescriptor(std::int64_t value);

  static IDescriptorPtr Create(std::int64_t value);
  static bool TryGetValue(const IDescriptorPtr& descriptor, std::int64_t& value);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  std::int64_t IntegerValue() override;

private:
  std::int64_t FValue;
};

} // namespace Kavlo
