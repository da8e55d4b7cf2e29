#pragma once

#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kavlo {

// Credential kinds and persistences by their platform numbers.
enum class TCredentialType : std::uint32_t { CRED_TYPE_GENERIC = 1, CRED_TYPE_DOMAIN_PASSWORD = 2 };
enum class TCredentialPersistence : std::uint32_t {
  CRED_PERSIST_SESSION = 1,
  CRED_PERSIST_LOCAL_MACHINE = 2,
  CRED_PERSIST_ENTERPRISE = 3
};

// A credential read from the store.
class ICredential : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{96DBCAAF-D0BF-4E6B-9392-D498624BC895}");

  virtual std::string GetApplicationName() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetSecret() = 0;
  virtual std::string GetComment() = 0;
  virtual TCredentialType GetCredentialType() = 0;
  // A description for logs: the secret is masked.
  virtual std::string ToString() = 0;
};

using ICredentialPtr = std::shared_ptr<ICredential>;

// A credential over its own copy of the stored values.
class TCredentialWrapper : public ICredential
{
public:
  TCredentialWrapper(std::string applicationName, std::string userName, std::string secret, std::string comment,
                     TCredentialType credentialType);

  std::string GetApplicationName() override;
  std::string GetUserName() override;
  std::string GetSecret() override;
  std::string GetComment() override;
  TCredentialType GetCredentialType() override;
  std::string ToString() override;

private:
  std::string FApplicationName;
  std::string FUserName;
  std::string FSecret;
  std::string FComment;
  TCredentialType FCredentialType;
};

// Writes, reads and deletes credentials of the user's credential store,
// checking the arguments first. Store failures raise EOSError.
class TCredentialManager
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
  static ICredentialPtr ReadCredential(const std::string& applicationName, TCredentialType credentialType);
  static void DeleteCredential(const std::string& applicationName, TCredentialType credentialType);
  static void DeleteCredential(const std::string& applicationName);
};

} // namespace Kavlo
