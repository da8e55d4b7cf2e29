#pragma once

#include "Core/Options/Kavlo.Core.Options.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <string>

// What a host's options dialog and the option pages of module packages
// exchange: the page a package implements, the owner the dialog implements
// around it, and the table that makes a page from the class name an option
// class registered (IOptionsService::AddOptionPages, TOptionInfo::PageClasses).
// All of it runs on the host's thread.
namespace Kavlo {

class IZBOptionPageOwner;

// One page of a host's options dialog, made from a page class name that an
// option class registered. The engine declares it; packages and hosts
// implement it.
class KAVLO_API IZBOptionPage : public virtual IInterface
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
class KAVLO_API IZBOptionPageOwner : public virtual IInterface
{
public:
  virtual IZBOptionsObjectPtr GetOptions(const std::string& category, const std::string& name) = 0;
  virtual void PageModified(IZBOptionPage& page) = 0;
};

using IZBOptionPagePtr = std::shared_ptr<IZBOptionPage>;
using IZBOptionPageOwnerPtr = std::shared_ptr<IZBOptionPageOwner>;

using TOptionPageFactory = std::function<IZBOptionPagePtr()>;

// The option pages by the class name an option class registered them
// under; module packages register theirs at registration. Safe from any
// thread; its lock is never held while a factory runs.
class KAVLO_API TOptionPageFactories
{
public:
  TOptionPageFactories() = delete;

  // A later registration of a name replaces the earlier one.
  static void Register(const std::string& pageClass, TOptionPageFactory factory);
  // A new page of that class; nullptr for a class not registered (names
  // compare exactly).
  static IZBOptionPagePtr Create(const std::string& pageClass);
};

} // namespace Kavlo
