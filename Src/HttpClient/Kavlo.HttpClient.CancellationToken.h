#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstdint>
#include <functional>
#include <memory>

// Cancellation tokens: one party cancels through a source, the operation that
// holds the token polls it or waits on its file descriptor beside its own.
namespace Kavlo::Http {

using Platform::IInterface;
using Platform::TGUID;
using Platform::TWaitResult;

class KAVLO_API ICancellationToken : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{481A7D4C-60D2-4AE5-AE14-F2298E89B638}");

  // A file descriptor that polls readable while the token is cancelled.
  virtual int GetHandle() const = 0;
  // Never raises.
  virtual bool IsCancelled() const = 0;
  // Waits at most timeoutMs milliseconds (INFINITE: without limit) for cancellation.
  // wrSignaled, wrTimeout, or wrError when the wait fails; never raises.
  virtual TWaitResult WaitFor(std::uint32_t timeoutMs) const = 0;
};

class KAVLO_API ICancellationTokenManage : public virtual ICancellationToken
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D3472D4F-0155-4DDA-80F8-01F44516952A}");

  // Clear and set the cancellation. Never raise.
  virtual void Reset() = 0;
  virtual void Cancel() = 0;
};

class KAVLO_API ICancellationTokenSource : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{4B7627AE-E8CE-4857-90D7-3C6D5B8A4F9F}");

  // Clear and set the token's cancellation. Never raise.
  virtual void Reset() = 0;
  virtual void Cancel() = 0;
  // The token under the narrower interface: it can be waited on and polled only.
  virtual std::shared_ptr<ICancellationToken> Token() const = 0;
};

using ICancellationTokenPtr = std::shared_ptr<ICancellationToken>;
using ICancellationTokenSourcePtr = std::shared_ptr<ICancellationTokenSource>;

// Base of every token class the factory can make.
class KAVLO_API TCancellationTokenBase : public virtual IInterface
{};

class KAVLO_API TCancellationTokenSource : public ICancellationTokenSource
{
public:
  // A source over the token; ICancellationTokenSource, documented there.
  explicit TCancellationTokenSource(std::shared_ptr<ICancellationTokenManage> token) : FToken(std::move(token)) {}

  void Reset() override { FToken->Reset(); }
  void Cancel() override { FToken->Cancel(); }
  std::shared_ptr<ICancellationToken> Token() const override { return FToken; }

private:
  const std::shared_ptr<ICancellationTokenManage> FToken;
};

class KAVLO_API TCancellationTokenSourceFactory
{
public:
  // Makes a new token of the registered class; the class plays the part of a
  // virtual constructor.
  using TTokenClass = std::function<std::shared_ptr<TCancellationTokenBase>()>;

  // A new source with a token of its own. Raises Exception when the registered
  // class lacks one of the token interfaces or its token cannot be made.
  static ICancellationTokenSourcePtr Create();

  // Replaces the registered class; its interfaces are checked by each Create.
  static void RegisterTokenClass(TTokenClass tokenClass);

  // Registers T, made with its default constructor.
  template <class T>
  static void RegisterTokenClass()
  {
    RegisterTokenClass([] { return std::make_shared<T>(); });
  }
};

} // namespace Kavlo::Http
