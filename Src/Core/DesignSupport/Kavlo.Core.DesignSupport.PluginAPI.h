#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What module packages and a designer exchange about action property pages:
// a page a package implements, the companions a page may add, the owner the
// designer implements around it, and the exception plug-ins raise. The
// designer shows the pages an action type registered
// (ICoreActionService::RegisterPropertyPages) and makes each by its class
// name (TPropertyPageFactories). All of it runs on the designer's thread.
namespace Kavlo {

class IZBAction;
class IZBProject;
using IZBActionPtr = std::shared_ptr<IZBAction>;
using IZBProjectPtr = std::shared_ptr<IZBProject>;

// Base of the exceptions plug-ins raise; the designer catches it as itself
// and shows its message.
class KAVLO_API EZBException : public Exception
{
public:
  using Exception::Exception;
  ~EZBException() override;
};

// The designer's side of an open property page: the actions it edits, and
// what the page tells the designer.
class KAVLO_API IPropertyPageOwner : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B33AEEDF-7861-47EC-ABD1-82FB1837C9D2}");

  // The actions the page edits, the one shown first.
  virtual std::vector<IZBActionPtr> GetActions() = 0;
  // The project the actions belong to.
  virtual IZBProjectPtr GetProject() = 0;
  // Whether the page may only show values (a run holds the project).
  virtual bool GetReadOnly() = 0;
  // The page changed a value the designer has not stored yet.
  virtual void SetModified() = 0;
  // Shows the designer's help on a topic of the page.
  virtual void ShowHelp(const std::string& topic) = 0;
};

// An action property page of a module package.
class KAVLO_API IPropertyPage : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{DCBF5E68-5E30-4319-8C5B-2DDCD2A6EB49}");

  // What the page's tab says.
  virtual std::string GetCaption() = 0;
  // Shows the values of the owner's actions.
  virtual void ReadFromActions(IPropertyPageOwner& owner) = 0;
  // Stores the page's values into the owner's actions; raises EZBException
  // (or a descendant) for a value it cannot store, changing nothing.
  virtual void WriteToActions(IPropertyPageOwner& owner) = 0;
};

using IPropertyPagePtr = std::shared_ptr<IPropertyPage>;

// A page told when it is shown and left.
class KAVLO_API IPropertyPageActivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{FCA0ACF0-71F4-4BE8-96B6-10850184C2BF}");

  virtual void Activate(IPropertyPageOwner& owner) = 0;
  virtual void Deactivate(IPropertyPageOwner& owner) = 0;
};

// A page told before the designer lets it go.
class KAVLO_API IPropertyPageDestroy : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D84C4FDA-C1D0-4848-B31C-37D114F5684C}");

  virtual void PageDestroy() = 0;
};

// A page that checks its values before they are stored.
class KAVLO_API IPropertyPageValidation : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{23808BED-EB87-47BB-99A4-9414C2F27D19}");

  // Whether the values may be stored; when not, errorText says why.
  virtual bool ValidatePage(std::string& errorText) = 0;
};

// A page that explains its parts.
class KAVLO_API IPropertyPageGetHint : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{5FFA4F01-2B80-4B4F-AB9F-39D417E5DA7E}");

  // The hint of a part of the page ("" for none).
  virtual std::string GetHint(const std::string& part) = 0;
};

// A marker: the designer reads the actions into the page as soon as it makes
// it, rather than when the page is first shown.
class KAVLO_API IPropertyPageNoDelayRead : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{BB302356-2988-4619-8D56-AD650A2E8C02}");
};

// A page told when the project's variables changed, to offer the new names.
class KAVLO_API IPropertyPageVariableChange : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1C2F7B04-8879-4120-9A5F-642E2BC62827}");

  virtual void VariablesChanged(IPropertyPageOwner& owner) = 0;
};

using TPropertyPageFactory = std::function<IPropertyPagePtr()>;

// The property pages by the class name an action type registered them
// under; module packages register theirs at registration. Safe from any
// thread; its lock is never held while a factory runs.
class KAVLO_API TPropertyPageFactories
{
public:
  TPropertyPageFactories() = delete;

  // A later registration of a name replaces the earlier one.
  static void Register(const std::string& pageClass, TPropertyPageFactory factory);
  // A new page of that class; nullptr for a class not registered (names
  // compare exactly).
  static IPropertyPagePtr Create(const std::string& pageClass);
};

} // namespace Kavlo
