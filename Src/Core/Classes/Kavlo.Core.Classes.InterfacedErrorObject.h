#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"

#include <exception>

namespace Kavlo {

using Platform::HRESULT;

// Tells a caller whether the object's errors carry error information.
class KAVLO_API ISupportErrorInfo : public virtual IInterface
{
public:
  // S_OK for an ID whose errors carry it, S_FALSE otherwise. Never raises.
  virtual HRESULT InterfaceSupportsErrorInfo(const TGUID& iid) = 0;
};

// Base of the objects that scripts and COM-style clients call. An exception
// leaving one of their calls becomes an error result plus the thread's error
// information, registered under the object's own ID.
class KAVLO_API TInterfacedErrorObject : public TWeakReferencedObject, public ISupportErrorInfo
{
public:
  // An object with a new random ID of its own.
  TInterfacedErrorObject();

  HRESULT InterfaceSupportsErrorInfo(const TGUID& iid) override;
  // The object's ID, the one InterfaceSupportsErrorInfo answers S_OK for.
  const TGUID& MyID() const { return FMyID; }

  // Records the exception as the thread's error information and returns
  // the error result for it.
  HRESULT SafeCallException(std::exception_ptr error);

  // Runs call; an exception becomes SafeCallException's result, else S_OK.
  template <class Call>
  HRESULT SafeCall(Call&& call)
  {
    try {
      call();
      return Platform::S_OK;
    } catch (...) {
      return SafeCallException(std::current_exception());
    }
  }

private:
  TGUID FMyID;
};

} // namespace Kavlo
