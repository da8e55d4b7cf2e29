/*
 * Checks credentials and passes them to the platform's credential store, and copies stored entries
 * back out into wrapper objects. The shorter WriteCredential overloads fill in an empty comment,
 * the generic type or both, then end in the six-argument overload, which holds the argument
 * checks. Reading and deleting name an entry by application name and credential type, without the
 * user name. Nothing is cached between calls.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CredentialManager.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Services/Kavlo.Platform.Services.SecretStore.h"

namespace Kavlo {

namespace {

// Refuses the empty string only; a value of blanks passes. Callers check their arguments one after
// another, so the message names the first missing one.
void Require(const std::string& value, const char* message)
{
  if (value.empty())
    throw Platform::EArgumentNilException(message);
}

} // namespace

TCredentialWrapper::TCredentialWrapper(std::string applicationName, std::string userName, std::string secret,
                                       std::string comment, TCredentialType credentialType)
  : FApplicationName(std::move(applicationName)),
    FUserName(std::move(userName)),
    FSecret(std::move(secret)),
    FComment(std::move(comment)),
    FCredentialType(credentialType)
{}

std::string TCredentialWrapper::ToString() const
{
  // The type appears as its number, so a generic credential shows 1. The mask has a fixed width
  // and does not give away the secret's length, while the user name and comment appear in full.
  return "CredentialType: " + std::to_string(static_cast<std::uint32_t>(FCredentialType)) +
    ", ApplicationName: " + FApplicationName + ", UserName: " + FUserName + ", Secret: ********" +
    ", Comment: " + FComment;
}

void TCredentialManager::WriteCredential(const std::string& applicationName, const std::string& userName,
                                         const std::string& secret, const std::string& comment,
                                         TCredentialPersistence persistence, TCredentialType credentialType)
{
  Require(applicationName, "applicationName is required");
  Require(userName, "userName is required");
  Require(secret, "secret is required");
  // The limit counts UTF-16 bytes, two for each code unit: 1280 units make 2560 bytes and pass,
  // 1281 make 2562 and are refused. A character outside the basic plane takes two units, hence
  // four bytes.
  if (Platform::Utf8ToUtf16(secret).size() * 2 > MaxSecretBytes)
    throw Platform::EArgumentOutOfRangeException("The secret message has exceeded 2560 bytes.");
  // The limit itself is excluded: a length of 255 passes and 256 is refused. An empty comment
  // passes, which the overloads without a comment rely on.
  if (Platform::Utf8Length(comment) >= MaxCommentLength)
    throw Platform::EArgumentOutOfRangeException("The comment message has exceeded 256 characters.");
  Platform::TStoredCredential credential{applicationName, userName, secret, comment,
                                         static_cast<std::uint32_t>(credentialType)};
  // Only session persistence selects the Session collection. Local machine and enterprise both go
  // to Default, so the store is not told which of the two was asked for.
  Platform::CredentialStore()->Write(credential,
                                     persistence == TCredentialPersistence::CRED_PERSIST_SESSION
                                       ? Platform::TSecretCollection::Session
                                       : Platform::TSecretCollection::Default);
}

void TCredentialManager::WriteCredential(const std::string& applicationName, const std::string& userName,
                                         const std::string& secret, TCredentialPersistence persistence)
{
  WriteCredential(applicationName, userName, secret, {}, persistence, TCredentialType::CRED_TYPE_GENERIC);
}

// Two overloads take five arguments; the compiler tells them apart by the fourth, a persistence
// here and a comment string in the other.
void TCredentialManager::WriteCredential(const std::string& applicationName, const std::string& userName,
                                         const std::string& secret, TCredentialPersistence persistence,
                                         TCredentialType credentialType)
{
  WriteCredential(applicationName, userName, secret, {}, persistence, credentialType);
}

void TCredentialManager::WriteCredential(const std::string& applicationName, const std::string& userName,
                                         const std::string& secret, const std::string& comment,
                                         TCredentialPersistence persistence)
{
  WriteCredential(applicationName, userName, secret, comment, persistence, TCredentialType::CRED_TYPE_GENERIC);
}

std::optional<TCredentialWrapper> TCredentialManager::ReadCredential(const std::string& applicationName,
                                                                     TCredentialType credentialType)
{
  const std::optional<Platform::TStoredCredential> stored =
    Platform::CredentialStore()->Read(applicationName, static_cast<std::uint32_t>(credentialType));
  if (!stored)
    return std::nullopt;
  // The strings are copied into the wrapper, so it outlives the stored record. The type is the one
  // the caller asked for, not a value taken from the record.
  return TCredentialWrapper(stored->ApplicationName, stored->UserName, stored->Secret, stored->Comment, credentialType);
}

void TCredentialManager::DeleteCredential(const std::string& applicationName, TCredentialType credentialType)
{
  Require(applicationName, "applicationName is required");
  Platform::CredentialStore()->Delete(applicationName, static_cast<std::uint32_t>(credentialType));
}

void TCredentialManager::DeleteCredential(const std::string& applicationName)
{
  DeleteCredential(applicationName, TCredentialType::CRED_TYPE_GENERIC);
}

} // namespace Kavlo
