#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Kavlo {

// Credential kinds and persistences by their platform numbers.
enum class TCredentialType : std::uint32_t { CRED_TYPE_GENERIC = 1, CRED_TYPE_DOMAIN_PASSWORD = 2 };
enum class TCredentialPersistence : std::uint32_t {
  CRED_PERSIST_SESSION = 1,
  CRED_PERSIST_LOCAL_MACHINE = 2,
  CRED_PERSIST_ENTERPRISE = 3
};

// A credential read from the store: its own copy of the stored values.
class KAVLO_API TCredentialWrapper
{
public:
  TCredentialWrapper(std::string applicationName, std::string userName, std::string secret, std::string comment,
                     TCredentialType credentialType);

  const std::string& GetApplicationName() const { return FApplicationName; }
  const std::string& GetUserName() const { return FUserName; }
  const std::string& GetSecret() const { return FSecret; }
  const std::string& GetComment() const { return FComment; }
  TCredentialType GetCredentialType() const { return FCredentialType; }
  // A description for logs: the secret is masked.
  std::string ToString() const;

private:
  std::string FApplicationName;
  std::string FUserName;
  std::string FSecret;
  std::string FComment;
  TCredentialType FCredentialType;
};

// Writes, reads and deletes credentials of the user's credential store,
// checking the arguments first. Store failures raise EOSError. Hosts and
// module packages keep their own secrets with it.
class KAVLO_API TCredentialManager
{
public:
  // The longest secret, in UTF-16 bytes, and the comment limit in characters.
  static constexpr std::size_t MaxSecretBytes = 2560;
  static constexpr std::size_t MaxCommentLength = 256;

  static void WriteCredential(const std::string& applicationName, const std::string& userName,
                              const std::string& secret, const std::string& comment, TCredentialPersistence persistence,
                              TCredentialType credentialType);
  static void WriteCredential(const std::string& applicationName, const std::string& userName,
                              const std::string& secret, TCredentialPersistence persistence);
  static void WriteCredential(const std::string& applicationName, const std::string& userName,
                              const std::string& secret, TCredentialPersistence persistence,
                              TCredentialType credentialType);
  static void WriteCredential(const std::string& applicationName, const std::string& userName,
                              const std::string& secret, const std::string& comment,
                              TCredentialPersistence persistence);
  // None when nothing is stored; an unreachable store raises.
  static std::optional<TCredentialWrapper> ReadCredential(const std::string& applicationName,
                                                          TCredentialType credentialType);
  static void DeleteCredential(const std::string& applicationName, TCredentialType credentialType);
  static void DeleteCredential(const std::string& applicationName);
};

} // namespace Kavlo
