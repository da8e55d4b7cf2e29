#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>

// Switching off the file-system redirection that 64-bit Windows applies to
// 32-bit processes. A Linux process is never redirected, so the switch
// reports that the platform offers none and does nothing.
namespace Kavlo {

class IWow64Redirect : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{162FB7DA-03CA-4D61-B72F-C650C82B3A03}");

  // The platform offers switching the redirection off: false on Linux.
  virtual bool Is64Bit() = 0;
  // Switches the redirection off for the calling thread; true when this
  // object switched it off (never on Linux).
  virtual bool DisableRedirection() = 0;
  // Switches back what this object switched off.
  virtual void RevertRedirection() = 0;
};

using IWow64RedirectPtr = std::shared_ptr<IWow64Redirect>;

IWow64RedirectPtr NewWow64Redirect();

} // namespace Kavlo
