/*
 * The Linux implementation of the redirection switch: each query answers false, reverting does
 * nothing, and the factory returns a new shared object per call.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.Wow64Redirect.h"

namespace Kavlo {

namespace {

class TWow64Redirect : public IWow64Redirect
{
public:
  bool Is64Bit() override { return false; }
  bool DisableRedirection() override { return false; }
  void RevertRedirection() override {}
};

} // namespace

IWow64RedirectPtr NewWow64Redirect()
{
  return std::make_shared<TWow64Redirect>();
}

} // namespace Kavlo
