#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Kavlo {

// The base of a proxy that hands most calls of interface I on to another
// object implementing I: each forwarded member is one line,
//   std::string GetName() override { return Forward(&I::GetName); }
// so that the members the proxy answers itself stand out. Of an overloaded
// member, name the overload by its signature:
//   Forward<R(int)>(&I::Method, index).
// The proxy owns a reference to the target for its whole life.
template <class I>
class TForwarder
{
protected:
  explicit TForwarder(std::shared_ptr<I> target) : FTarget(std::move(target)) {}

  const std::shared_ptr<I>& ForwardTarget() const { return FTarget; }

  // Calls the target's member with the arguments as given.
  template <class Signature, class Owner, class... Args>
  decltype(auto) Forward(Signature Owner::*member, Args&&... args) const
  {
    static_assert(std::is_base_of_v<Owner, I>, "the member is no member of the forwarded interface");
    return std::invoke(member, *FTarget, std::forward<Args>(args)...);
  }

private:
  const std::shared_ptr<I> FTarget;
};

} // namespace Kavlo
