#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>

namespace Kavlo {

// Base of nearly every class handed out behind an interface. Objects live in
// std::shared_ptr; back-references to them are TWeakReference.
class KAVLO_API TWeakReferencedObject : public virtual IInterface,
                                        public std::enable_shared_from_this<TWeakReferencedObject>
{
public:
  // The number of strong references; 0 while none was taken yet and while
  // the object is being destroyed.
  long GetRefCount() const { return weak_from_this().use_count(); }

  // This object as one of its interfaces; empty when it has no owner yet or
  // does not implement I.
  template <class I>
  std::shared_ptr<I> AsInterface()
  {
    return Platform::SharedCast<I>(weak_from_this().lock());
  }

protected:
  // This object as an interface its class derives from, without a run-time
  // look-up; empty when it has no owner yet.
  template <class I>
  std::shared_ptr<I> OwnedAs(I* self)
  {
    std::shared_ptr<TWeakReferencedObject> owner = weak_from_this().lock();
    return owner ? std::shared_ptr<I>(std::move(owner), self) : nullptr;
  }

  TWeakReferencedObject() = default;
  TWeakReferencedObject(const TWeakReferencedObject&) = delete;
  TWeakReferencedObject& operator=(const TWeakReferencedObject&) = delete;
};

// Raises the construction errors of TWeakReference (Exception) for the named
// interface.
[[noreturn]] KAVLO_API void RaiseWeakReferenceNil(const std::string& interfaceName);
[[noreturn]] KAVLO_API void RaiseWeakReferenceNotSupported();

// A weak back-reference to an object derived from TWeakReferencedObject. It
// takes no strong reference; once the object is destroyed IsAlive is false
// and Data is empty.
template <class T>
class TWeakReference
{
public:
  TWeakReference() = default;

  // Raises Exception for nullptr and for an object not derived from
  // TWeakReferencedObject.
  explicit TWeakReference(const std::shared_ptr<T>& object)
  {
    if (!object)
      RaiseWeakReferenceNil(Platform::TypeShortName<T>());
    if (!Platform::SharedCast<const TWeakReferencedObject>(object))
      RaiseWeakReferenceNotSupported();
    FData = object;
  }

  // Whether the object lives, the object (empty once it is gone), and
  // forgetting it. None raises.
  bool IsAlive() const { return !FData.expired(); }
  std::shared_ptr<T> Data() const { return FData.lock(); }
  void Clear() { FData.reset(); }

private:
  std::weak_ptr<T> FData;
};

} // namespace Kavlo
