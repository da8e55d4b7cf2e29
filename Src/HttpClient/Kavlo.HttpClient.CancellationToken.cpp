/*
 * Keeps the shared choice of token class and builds cancellation sources from it. Create copies
 * the registered maker, calls it and wraps the token in a source; registering another class
 * affects later Create calls, not sources already made.
 */
#include "HttpClient/Kavlo.HttpClient.CancellationToken.h"

#include "HttpClient/Kavlo.HttpClient.CancellationToken.Impl.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <mutex>

namespace Kavlo::Http {

namespace {

struct TRegisteredTokenClass
{
  std::mutex Lock;
  TCancellationTokenSourceFactory::TTokenClass Class = [] { return std::make_shared<TCancellationToken>(); };
};

TRegisteredTokenClass& Registered()
{
  // Built on first use, so a registration made while other static objects are being initialised
  // already finds the default in place.
  static TRegisteredTokenClass registered;
  return registered;
}

} // namespace

ICancellationTokenSourcePtr TCancellationTokenSourceFactory::Create()
{
  TTokenClass tokenClass;
  {
    // The lock covers just the copy: the maker runs outside it and may itself register a class
    // without deadlocking.
    std::lock_guard lock(Registered().Lock);
    tokenClass = Registered().Class;
  }
  const std::shared_ptr<TCancellationTokenBase> token = tokenClass();
  const auto manage = Platform::Supports<ICancellationTokenManage>(token);
  // ICancellationTokenManage derives from ICancellationToken, so a token that
  // manages also answers the narrower interface.
  if (!manage)
    throw Exception("Registered Token class does not implement required interface ICancellationTokenManage");
  return std::make_shared<TCancellationTokenSource>(manage);
}

void TCancellationTokenSourceFactory::RegisterTokenClass(TTokenClass tokenClass)
{
  std::lock_guard lock(Registered().Lock);
  Registered().Class = std::move(tokenClass);
}

} // namespace Kavlo::Http
