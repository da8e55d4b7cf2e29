#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"
#include "Platform/Kavlo.Platform.DateTime.h"

namespace Kavlo {

class IDateTimeDescriptor : public virtual IDescriptor
{
public:
  virtual Platform::TDateTime DateTimeValue() = 0;
};

// A date-time, with the members Day, Month, Year, Hour, Minute, Second
// (numbers), ToUTC and ToLocal (date-times) and the function Format(pattern).
class TDateTimeDescriptor : public TBaseDescriptor, public IDateTimeDescriptor
{
public:
  explicit TDateTimeDescriptor(Platform::TDateTime value);

  static IDescriptorPtr Create(Platform::TDateTime value);
  // Without a date-time descriptor the value is the smallest date-time.
  static bool TryGetValue(const IDescriptorPtr& descriptor, Platform::TDateTime& value);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  Platform::TDateTime DateTimeValue() override;

private:
  Platform::TDateTime FValue;
};

} // namespace Kavlo
