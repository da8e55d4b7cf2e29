#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// The kind and persistence of a stored credential as the actions offer
// them; the store's own number is the value plus one.
enum class TWinCredentialType : std::uint8_t { Generic, DomainPassword };
enum class TWinCredentialPersistence : std::uint8_t { Session, LocalMachine, Enterprise };

template <>
const TEnumMeta& EnumMetaOf<TWinCredentialType>();
template <>
const TEnumMeta& EnumMetaOf<TWinCredentialPersistence>();

// Stores a user name and secret under an application name in the user's
// credential store, so that a project keeps the secret out of its file.
class TWindowsCredentialWriteAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  bool Execute() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  int GetHelpTopicID() override;

  std::string Application;
  std::string UserName;
  // Held in the clear while loaded; stored encrypted, never logged.
  std::string Secret;
  TWinCredentialType CredentialType = TWinCredentialType::Generic;
  TWinCredentialPersistence Persistence = TWinCredentialPersistence::LocalMachine;
};

// Reads a stored credential into two variables.
class TWindowsCredentialReadAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  int GetHelpTopicID() override;

  std::string Application;
  std::string UserNameVariable;
  std::string SecretVariable;
  TWinCredentialType CredentialType = TWinCredentialType::Generic;
};

// Deletes a stored credential.
class TWindowsCredentialDeleteAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  int GetHelpTopicID() override;

  std::string Application;
  TWinCredentialType CredentialType = TWinCredentialType::Generic;
};

} // namespace Kavlo
