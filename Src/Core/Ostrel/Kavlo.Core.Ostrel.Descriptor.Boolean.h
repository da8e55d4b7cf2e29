#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

class IBooleanDescriptor : public virtual IDescriptor
{
public:
  virtual bool BoolValue() = 0;
};

// True or False, without members.
class TBooleanDescriptor : public TBaseDescriptor, public IBooleanDescriptor
{
public:
  explicit TBooleanDescriptor(bool value);

  static IDescriptorPtr Create(bool value);
  static bool TryGetValue(const IDescriptorPtr& descriptor, bool& value);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  bool BoolValue() override;

private:
  bool FValue;
};

} // namespace Kavlo
