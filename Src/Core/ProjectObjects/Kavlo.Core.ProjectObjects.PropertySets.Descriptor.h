#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

class IPropertySet;

// A property set as a root object: its members are the names it lists,
// each the text of that property; its value is the set's text form.
class TPropertySetDescriptor : public TBaseDescriptor, public IPropertySetDescriptor
{
public:
  explicit TPropertySetDescriptor(std::shared_ptr<IPropertySet> propertySet);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  IInterfacePtr PropertySet() override;

private:
  std::shared_ptr<IPropertySet> FPropertySet;
};

} // namespace Kavlo
