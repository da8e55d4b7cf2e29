#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <memory>

namespace Kavlo {

class IZBAction;

// The action as the scripts of an engine bound to it see it (WScript): it
// answers through the action's script wrapper, made when a script first
// uses it. The engine keeps one object per action across unbinding and
// binding again, so that a pooled engine taken for the same action
// publishes nothing new. It holds the action only while bound: unbound, it
// keeps a weak reference that says which action it is for, and knows no
// member.
//
// Used on the thread of the engine that holds it; takes no lock.
class TActionScriptObject : public TWeakReferencedObject,
                            public virtual Platform::IDispatch,
                            public virtual IDispatchWrapper
{
public:
  // An object for the action, bound to it.
  explicit TActionScriptObject(const std::shared_ptr<IZBAction>& action);

  // Whether the object stands for the action (bound or not).
  bool IsFor(const std::shared_ptr<IZBAction>& action) const;
  // Binds the object to its action again; the action must be the one it is for.
  void Bind(const std::shared_ptr<IZBAction>& action);
  // Lets go of the action and its wrapper.
  void Unbind();

  // IDispatch
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

  // IDispatchWrapper: the object the action's wrapper wraps.
  IInterfacePtr GetObject() override;

private:
  // The action's wrapper, made on first use; nullptr while unbound.
  Platform::IDispatch* Wrapper();

  std::weak_ptr<IZBAction> FFor;
  std::shared_ptr<IZBAction> FAction; // while bound
  std::shared_ptr<Platform::IDispatch> FWrapper;
};

} // namespace Kavlo
