/*
 * Lets an automation project write, read and delete entries in the Windows credential store
 * through three actions. Execute first expands the action's properties into local strings, so the
 * properties keep their unexpanded text, and then hands a lambda to CallStore, which ties the
 * store call to the action's stop state and turns exceptions into an Error message. Validate looks
 * only at the raw property text, so a property can pass it and still expand to nothing at run
 * time. ClassMeta describes the properties, and RegisterAction passes that description to the
 * action service.
 */
#include "Core/Actions/Kavlo.Core.Actions.WindowsCredentials.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CredentialManager.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.SecretStore.h"

#include <functional>

namespace Kavlo {

namespace {

TCredentialType StoreType(TWinCredentialType type)
{
  // The store's numbering starts one higher than the action's: 0 becomes 1 and 1 becomes 2.
  // Nothing checks the range, so a change to the values of either enum has to keep this offset of
  // one.
  return static_cast<TCredentialType>(static_cast<std::uint32_t>(type) + 1);
}

TCredentialPersistence StorePersistence(TWinCredentialPersistence persistence)
{
  // The same offset of one as in StoreType, so 0, 1 and 2 become 1, 2 and 3.
  return static_cast<TCredentialPersistence>(static_cast<std::uint32_t>(persistence) + 1);
}

// One finding per empty property; true when there are none.
bool RequireProperties(const IZBActionValidationErrorPtr& errors,
                       std::initializer_list<std::pair<const char*, const std::string*>> properties)
{
  bool valid = true;
  // The loop goes on after a finding so that one validation shows the whole list: a read action
  // with Application and SecretVariable both empty gets two errors, not one.
  for (const auto& [name, value] : properties) {
    if (!value->empty())
      continue;
    valid = false;
    // The list may be null when the caller wants only the verdict; the result is false either way.
    if (errors)
      errors->AddError(name, std::string(name) + " is required");
  }
  return valid;
}

// Runs a call of the credential store, which gives up waiting once the
// action is stopped or terminated: its errors become the action's Error
// message and a false result.
bool CallStore(TZBAction& action, const std::function<bool()>& call)
{
  // The scope has to stay alive until the call is over, so it is a named local outside the try
  // block. Its predicate holds the action by reference, which is sound because the call runs
  // before this function returns.
  const Platform::TCredentialStopScope stopScope(
    [&action] { return action.StopSignalledFlag().load() || action.GetTerminated(); });
  try {
    // A false from the call passes through unchanged, without a further message, so a lambda that
    // returns false must have said why itself.
    return call();
  } catch (const std::exception& e) {
    // Whatever the lambda throws as a std::exception ends here, including errors from setting
    // variables or sending messages. Other exception types pass on to the caller.
    action.SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
}

} // namespace

template <>
const TEnumMeta& EnumMetaOf<TWinCredentialType>()
{
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const TEnumMeta meta{"TWinCredentialType", {"Generic", "DomainPassword"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TWinCredentialPersistence>()
{
  static const TEnumMeta meta{"TWinCredentialPersistence", {"Session", "LocalMachine", "Enterprise"}};
  return meta;
}

// Write

const TClassMeta& TWindowsCredentialWriteAction::ClassMeta()
{
  using A = TWindowsCredentialWriteAction;
  // The chain runs once, on the first call, so the class is registered a single time however often
  // the description is asked for. Encrypted and Default qualify the field named just before them,
  // which makes the order of the calls matter: Encrypted has to follow Secret directly.
  static const TClassMeta& meta = TClassBuilder<A>("TWindowsCredentialWriteAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.windows.cred.write")
                                    .Field("Application", &A::Application)
                                    .Field("UserName", &A::UserName)
                                    .Field("Secret", &A::Secret)
                                    .Encrypted()
                                    .Field("CredentialType", &A::CredentialType)
                                    .Default(TWinCredentialType::Generic)
                                    .Field("Persistence", &A::Persistence)
                                    .Default(TWinCredentialPersistence::LocalMachine)
                                    .Register();
  return meta;
}

void TWindowsCredentialWriteAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Windows", &ClassMeta(), "HWINCREDWRITE");
}

bool TWindowsCredentialWriteAction::Execute()
{
  std::string application, userName, secret;
  if (!TryExpandExpression("ApplicationName", Application, application, true) ||
      !TryExpandExpression("UserName", UserName, userName, true))
    return false;
  // An expansion error may quote the text it stumbled on: for the secret
  // only the fact is logged.
  try {
    // Expanded apart from the other two properties, so that the catch below can replace the
    // exception's text with a fixed message.
    secret = ExpandExpression(Secret, true);
  } catch (const std::exception&) {
    SendMessage("Error expanding Secret : the secret holds a variable reference that cannot be expanded",
                TStatusTag::Error);
    return false;
  }
  // Validate cannot catch this case: a Secret that refers to an empty variable is not empty
  // itself, but its expansion is.
  if (secret.empty()) {
    SendMessage("Secret is empty", TStatusTag::Error);
    return false;
  }
  return CallStore(*this, [&] {
    // Persistence comes before the type here. The success message follows the write, so it is sent
    // only if the write did not throw, and it names the application but not the user or the
    // secret.
    TCredentialManager::WriteCredential(application, userName, secret, StorePersistence(Persistence),
                                        StoreType(CredentialType));
    SendMessage("Wrote credentials for [" + application + "] to credential manager", TStatusTag::Success);
    return true;
  });
}

bool TWindowsCredentialWriteAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  return RequireProperties(errors, {{"Application", &Application}, {"UserName", &UserName}, {"Secret", &Secret}});
}

std::string TWindowsCredentialWriteAction::GetActionName()
{
  return "Windows Cred Manager Write";
}

std::string TWindowsCredentialWriteAction::GetActionKeywords()
{
  return "credentials read windows";
}

int TWindowsCredentialWriteAction::GetHelpTopicID()
{
  return 50100;
}

// Read

const TClassMeta& TWindowsCredentialReadAction::ClassMeta()
{
  using A = TWindowsCredentialReadAction;
  static const TClassMeta& meta = TClassBuilder<A>("TWindowsCredentialReadAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.windows.cred.read")
                                    .Field("Application", &A::Application)
                                    .Field("UserNameVariable", &A::UserNameVariable)
                                    .TypeName("TVariableName")
                                    .Field("SecretVariable", &A::SecretVariable)
                                    .TypeName("TVariableName")
                                    .Field("CredentialType", &A::CredentialType)
                                    .Default(TWinCredentialType::Generic)
                                    .Register();
  return meta;
}

void TWindowsCredentialReadAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Windows", &ClassMeta(), "HWINCREDREAD");
}

bool TWindowsCredentialReadAction::Execute()
{
  std::string application, userNameVariable, secretVariable;
  // The two variable properties are expanded as well, and the results are the names used below.
  // The first failure ends the chain, so later properties are then not expanded.
  if (!TryExpandExpression("ApplicationName", Application, application, true) ||
      !TryExpandExpression("UserNameVariable", UserNameVariable, userNameVariable, true) ||
      !TryExpandExpression("SecretVariable", SecretVariable, secretVariable, true))
    return false;
  // Both targets are checked before the store is touched, so a missing variable fails the action
  // without the secret having been read and without one variable set but not the other.
  for (const std::string* name : {&userNameVariable, &secretVariable}) {
    if (!IsVariableDefined(*name)) {
      SendMessage("Variable not defined : " + *name, TStatusTag::Error);
      return false;
    }
  }
  return CallStore(*this, [&] {
    // An empty result and an exception are separate outcomes: the first is reported just below,
    // the second by CallStore. Both make the action fail.
    const std::optional<TCredentialWrapper> credential =
      TCredentialManager::ReadCredential(application, StoreType(CredentialType));
    if (!credential) {
      // Nothing stored: say so rather than fail without a word.
      SendMessage("No credential is stored for [" + application + "]", TStatusTag::Error);
      return false;
    }
    SetVariable(userNameVariable, Platform::Variant(credential->GetUserName()));
    // The secret goes in through SetVariableToSecret rather than SetVariable, which the user name
    // uses, so that it is treated as a secret. Swapping the calls would lose that.
    SetVariableToSecret(secretVariable, Platform::Variant(credential->GetSecret()));
    SendMessage("Credential retrevied : " + application, TStatusTag::Success);
    return true;
  });
}

bool TWindowsCredentialReadAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  return RequireProperties(
    errors,
    {{"Application", &Application}, {"UserNameVariable", &UserNameVariable}, {"SecretVariable", &SecretVariable}});
}

std::string TWindowsCredentialReadAction::GetActionName()
{
  return "Windows Cred Manager Read";
}

std::string TWindowsCredentialReadAction::GetActionKeywords()
{
  return "redentials read windows";
}

int TWindowsCredentialReadAction::GetHelpTopicID()
{
  return 50101;
}

// Delete

const TClassMeta& TWindowsCredentialDeleteAction::ClassMeta()
{
  using A = TWindowsCredentialDeleteAction;
  static const TClassMeta& meta = TClassBuilder<A>("TWindowsCredentialDeleteAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.windows.cred.delete")
                                    .Field("Application", &A::Application)
                                    .Field("CredentialType", &A::CredentialType)
                                    .Default(TWinCredentialType::Generic)
                                    .Register();
  return meta;
}

void TWindowsCredentialDeleteAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Windows", &ClassMeta(), "HWINCREDDELETE");
}

bool TWindowsCredentialDeleteAction::Execute()
{
  std::string application;
  if (!TryExpandExpression("ApplicationName", Application, application, true))
    return false;
  return CallStore(*this, [&] {
    // The entry is picked by application and type together, so the type has to match the one used
    // for writing.
    TCredentialManager::DeleteCredential(application, StoreType(CredentialType));
    SendMessage("Deleted credentials for [" + application + "] from credential manager", TStatusTag::Success);
    return true;
  });
}

bool TWindowsCredentialDeleteAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  return RequireProperties(errors, {{"Application", &Application}});
}

std::string TWindowsCredentialDeleteAction::GetActionName()
{
  return "Windows Cred Manager Delete";
}

std::string TWindowsCredentialDeleteAction::GetActionKeywords()
{
  return "credentials delete windows";
}

int TWindowsCredentialDeleteAction::GetHelpTopicID()
{
  return 50102;
}

} // namespace Kavlo
