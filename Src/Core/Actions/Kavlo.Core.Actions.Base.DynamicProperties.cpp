// The base action's dynamic properties: properties named at run time and
// stored with the action.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

void TZBAction::RegisterDynamicProperty(const std::string& name)
{
  const TClassMeta* meta = ClassMetaOf(*this);
  const TPropertyMeta* property = meta ? meta->FindProperty(name) : nullptr;
  // Only published properties get into the list. SaveDynamicProperties and LoadDynamicProperties
  // look the name up again and use the property they find without a test, so they rely on this
  // check.
  if (!property || property->Visibility != TMemberVisibility::mvPublished)
    throw Exception("Cannot register dynamic property " + name + ". Property does not exist.");
  std::vector<std::string>& known = SeldomForWrite().DynamicProperties;
  // Names are compared with SameName. One registered twice is kept once, in the spelling of the
  // first call.
  if (std::none_of(known.begin(), known.end(), [&](const std::string& each) { return Platform::SameName(each, name); }))
    known.push_back(name);
}

void TZBAction::UnRegisterDynamicProperty(const std::string& name)
{
  if (TSeldomState* seldom = Seldom())
    std::erase_if(seldom->DynamicProperties, [&](const std::string& known) { return Platform::SameName(known, name); });
}

void TZBAction::ClearDynamicProperties()
{
  if (TSeldomState* seldom = Seldom())
    seldom->DynamicProperties.clear();
}

bool TZBAction::SaveDynamicProperties()
{
  const TSeldomState* seldom = Seldom();
  // Having nothing to save counts as success, even without a project.
  if (!seldom || seldom->DynamicProperties.empty())
    return true;
  const IZBProjectPtr project = GetProject();
  const TClassMeta* meta = ClassMetaOf(*this);
  bool first = true;
  for (const std::string& name : seldom->DynamicProperties) {
    // Without an original ID or a project there is no place to store the values. The first name
    // then ends the loop with one error message and nothing written.
    if (OriginalActionID().empty() || !project) {
      SendMessage("Unable to persist property : " + name + " : ", TStatusTag::Error);
      return false;
    }
    // The description is stored once, ahead of the first property, and only if it is not empty.
    if (first) {
      first = false;
      if (const std::string description = GetDescription(); !description.empty())
        project->ProjectInfoActionPersistValue(OriginalActionID(), "Description", description);
    }
    project->ProjectInfoActionPersistValue(OriginalActionID(), name, GetPropAsString(*this, meta->FindProperty(name)));
  }
  return true;
}

void TZBAction::LoadDynamicProperties()
{
  const IZBProjectPtr project = GetProject();
  const TClassMeta* meta = ClassMetaOf(*this);
  const TSeldomState* seldom = Seldom();
  if (!project || !meta || !seldom)
    return;
  for (const std::string& name : seldom->DynamicProperties) {
    const TPropertyMeta* property = meta->FindProperty(name);
    std::string value = project->ProjectInfoActionRetrieveValue(OriginalActionID(), name);
    // An empty stored value does not clear the property: its current value is read and set again.
    if (value.empty())
      value = GetPropAsString(*this, property);
    SetPropAsString(*this, property, value);
  }
}

} // namespace Kavlo
