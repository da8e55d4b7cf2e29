/*
 * Adapts a property set to the descriptor interface. Member names, member texts and the set's own
 * text are asked of the shared set at each call, so nothing is cached and later changes to the set
 * show in the next answer.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Descriptor.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"

namespace Kavlo {

TPropertySetDescriptor::TPropertySetDescriptor(std::shared_ptr<IPropertySet> propertySet)
  : FPropertySet(std::move(propertySet))
{}

std::string TPropertySetDescriptor::GetObjectTypeName()
{
  return "propertyset";
}

std::vector<std::string> TPropertySetDescriptor::GetMemberNames()
{
  std::vector<std::string> names;
  // A null list from the set counts as a set without members.
  if (const IStringsObjectPtr members = FPropertySet->Get_GetMemberNames())
    for (int i = 0; i < members->Count(); ++i)
      names.push_back(members->Item(i));
  return names;
}

bool TPropertySetDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor = nullptr;
  // Asked first because the read below, told not to raise, answers "" for a name the set lacks,
  // which would pass for an empty property.
  if (FPropertySet->HasProperty(name))
    descriptor = TTextDescriptor::Create(FPropertySet->GetPropertyAsString(name, false));
  return descriptor != nullptr;
}

TDescriptorValue TPropertySetDescriptor::GetValue()
{
  return TDescriptorValue(FPropertySet->ToString());
}

IInterfacePtr TPropertySetDescriptor::PropertySet()
{
  return FPropertySet;
}

} // namespace Kavlo
