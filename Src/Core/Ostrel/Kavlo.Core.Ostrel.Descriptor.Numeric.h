#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

#include <cstdint>

namespace Kavlo {

class INumericDescriptor : public virtual IDescriptor
{
public:
  virtual double NumericValue() = 0;
};

// A number, with the functions Round (halves to even), Floor and Ceil, each
// giving a 64-bit integer. A number made from an integer keeps it exactly:
// its value is that integer and its functions return it unchanged.
class TNumericDescriptor : public TBaseDescriptor, public INumericDescriptor
{
public:
  explicit TNumericDescriptor(double value);
  explicit TNumericDescriptor(std::int64_t value);

  static IDescriptorPtr Create(double value);
  static IDescriptorPtr Create(std::int64_t value);
  static bool TryGetValue(const IDescriptorPtr& descriptor, double& value);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  double NumericValue() override;

private:
  TDescriptorValue FValue;
};

} // namespace Kavlo
