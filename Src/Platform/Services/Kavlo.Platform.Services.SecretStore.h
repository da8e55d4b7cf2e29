#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Kavlo::Platform {

// Where a stored credential lives: for the login session only, or in the
// user's default (persistent) collection.
enum class TSecretCollection : std::uint8_t { Session, Default };

// One stored credential.
struct KAVLO_API TStoredCredential
{
  std::string ApplicationName;
  std::string UserName;
  std::string Secret;
  std::string Comment;
  std::uint32_t Type = 0;
};

// The seam to the user's credential store. Failures raise EOSError with a
// clear text; no text ever holds the secret.
class KAVLO_API ICredentialStore
{
public:
  virtual ~ICredentialStore() = default;
  // Replaces the credential of the same application name and type.
  virtual void Write(const TStoredCredential& credential, TSecretCollection collection) = 0;
  // Empty when nothing is stored under the name and type.
  virtual std::optional<TStoredCredential> Read(const std::string& applicationName, std::uint32_t type) = 0;
  // Raises EOSError "Element not found." when nothing is stored.
  virtual void Delete(const std::string& applicationName, std::uint32_t type) = 0;
};

using ICredentialStorePtr = std::shared_ptr<ICredentialStore>;

// The error number and text of a credential that is not stored.
constexpr int CredentialNotFoundError = 1168;
inline constexpr const char* CredentialNotFoundText = "Element not found.";

// The process's credential store: the Secret Service of the session bus
// unless replaced (tests). Null restores the default. Never raise.
KAVLO_API ICredentialStorePtr CredentialStore();
KAVLO_API void SetCredentialStore(ICredentialStorePtr value);

// While it lives, the credential store's calls on this thread stop waiting
// for the Secret Service once stopRequested answers true (the run of the
// calling action is being stopped), and raise EOSError saying so. Scopes
// nest; the innermost counts. Lives on the thread that made it.
class KAVLO_API TCredentialStopScope
{
public:
  explicit TCredentialStopScope(std::function<bool()> stopRequested);
  ~TCredentialStopScope();
  TCredentialStopScope(const TCredentialStopScope&) = delete;
  TCredentialStopScope& operator=(const TCredentialStopScope&) = delete;

  // Whether the innermost scope of the calling thread asks to stop.
  static bool StopRequested();

private:
  const std::function<bool()> FStopRequested;
  const TCredentialStopScope* const FOuter;
};

} // namespace Kavlo::Platform
