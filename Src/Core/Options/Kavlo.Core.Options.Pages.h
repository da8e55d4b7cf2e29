#pragma once

#include "Core/Options/Kavlo.Core.Options.Interfaces.h"

#include <memory>
#include <string>

namespace Kavlo {

class IZBOptionPageOwner;

// One page of a host's options dialog, made from a page class name that an
// option class registered (TOptionInfo::PageClasses). The engine declares
// it; hosts implement it.
class IZBOptionPage : public virtual IInterface
{
public:
  virtual std::string GetCaption() = 0;
  virtual void SetOwner(const std::shared_ptr<IZBOptionPageOwner>& owner) = 0;
  // Shows the option object's values.
  virtual void LoadFromOptions(const IZBOptionsObjectPtr& options) = 0;
  // Writes the edited values back to the option object.
  virtual void SaveToOptions(const IZBOptionsObjectPtr& options) = 0;
  // False, with the reason, when the edited values cannot be saved.
  virtual bool ValidatePage(std::string& reason) = 0;
};

// The dialog that holds the pages: where they find other option objects and
// report their changes. Hosts implement it.
class IZBOptionPageOwner : public virtual IInterface
{
public:
  virtual IZBOptionsObjectPtr GetOptions(const std::string& category, const std::string& name) = 0;
  virtual void PageModified(IZBOptionPage& page) = 0;
};

using IZBOptionPagePtr = std::shared_ptr<IZBOptionPage>;
using IZBOptionPageOwnerPtr = std::shared_ptr<IZBOptionPageOwner>;

} // namespace Kavlo
