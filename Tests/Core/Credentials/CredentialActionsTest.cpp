/*
 * Runs the actions that write, read and delete stored credentials, and checks their messages, the
 * project variables they fill and what reaches the store. Each test builds an action on a fake
 * project, runs it against a fake context and compares the messages of that run. One test needs a
 * real private keyring; others install a store in memory, which is global state that the fixture
 * resets after each test.
 */
#include "Core/Actions/Kavlo.Core.Actions.WindowsCredentials.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.SecretStore.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/ObjectTree.h"
#include "Support/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <map>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

constexpr const char* TestSecret = "pa55-w0rd!";

// A credential store in memory that records what reached it.
class TMemoryStore : public Platform::ICredentialStore
{
public:
  // Writing the same application and type again replaces the entry, while each call still adds to
  // the recorded lists.
  void Write(const Platform::TStoredCredential& credential, Platform::TSecretCollection collection) override
  {
    Calls.push_back("write");
    Collections.push_back(collection);
    Stored[{credential.ApplicationName, credential.Type}] = credential;
  }
  std::optional<Platform::TStoredCredential> Read(const std::string& applicationName, std::uint32_t type) override
  {
    Calls.push_back("read");
    const auto found = Stored.find({applicationName, type});
    return found == Stored.end() ? std::nullopt : std::optional(found->second);
  }
  void Delete(const std::string& applicationName, std::uint32_t type) override
  {
    Calls.push_back("delete");
    // A missing entry is an error here, whereas Read reports it as an empty result.
    if (Stored.erase({applicationName, type}) == 0)
      throw Platform::EOSError(Platform::CredentialNotFoundText, Platform::CredentialNotFoundError);
  }

  std::vector<std::string> Calls;
  std::vector<Platform::TSecretCollection> Collections;
  // The type is part of the key, so one application can hold a credential of each kind.
  std::map<std::pair<std::string, std::uint32_t>, Platform::TStoredCredential> Stored;
};

// Actions of one project run against a context; the messages they log are
// checked for the test secret at the end of every test.
class CredentialActions : public ::testing::Test
{
protected:
  // PASS is the sole password variable; PLAIN is there to receive a secret where it would be
  // visible.
  void SetUp() override
  {
    Add(Project->Variables, "APP", TVariableType::btString, "kv-app");
    Add(Project->Variables, "USER", TVariableType::btString, "");
    Add(Project->Variables, "PASS", TVariableType::btPassword, "");
    Add(Project->Variables, "PLAIN", TVariableType::btString, "");
  }
  void TearDown() override
  {
    // The store is global, so leaving a memory store in place would carry it over into the next
    // test.
    Platform::SetCredentialStore(nullptr);
    for (const TContextRecord& record : Context->Records)
      EXPECT_EQ(record.Text.find(TestSecret), std::string::npos) << "a message shows the secret";
  }

  template <class A>
  std::shared_ptr<A> New()
  {
    auto action = std::make_shared<A>();
    action->SetRootObject(Project);
    return action;
  }

  bool Run(TZBAction& action)
  {
    // Cleared first, so that Messages holds this run alone and tests can compare the whole list.
    Context->Records.clear();
    action.StartAction(Context);
    const bool result = action.DoExecute();
    // Called after a failure as well, with the result passed on.
    action.EndAction(result);
    return result;
  }

  TMessages Messages() const { return Context->Messages(); }

  // The default application goes through variable expansion: "%APP%" becomes "kv-app", the name
  // seen in the messages.
  std::shared_ptr<TWindowsCredentialWriteAction> NewWrite(const std::string& application = "%APP%")
  {
    auto write = New<TWindowsCredentialWriteAction>();
    write->Application = application;
    write->UserName = "alice";
    write->Secret = TestSecret;
    return write;
  }

  // The two variables are given by bare name, without percent signs, because they are targets to
  // be filled and not text to expand.
  std::shared_ptr<TWindowsCredentialReadAction> NewRead(const std::string& secretVariable = "PASS")
  {
    auto read = New<TWindowsCredentialReadAction>();
    read->Application = "%APP%";
    read->UserNameVariable = "USER";
    read->SecretVariable = secretVariable;
    return read;
  }

  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
};

TEST_F(CredentialActions, WriteReadAndDeleteAgainstThePrivateKeyring)
{
  // Without a working keyring the test is skipped, not failed, with the problem as the reason.
  if (const std::string& problem = SharedPrivateKeyring().Problem; !problem.empty())
    GTEST_SKIP() << problem << " (needs dbus and gnome-keyring)";

  EXPECT_TRUE(Run(*NewWrite()));
  EXPECT_EQ(Messages(), (TMessages{{"Wrote credentials for [kv-app] to credential manager", TStatusTag::Success}}));

  const auto read = NewRead();
  EXPECT_TRUE(Run(*read));
  EXPECT_EQ(Messages(), (TMessages{{"Credential retrevied : kv-app", TStatusTag::Success}}));
  EXPECT_EQ(read->GetVariableAsString("USER"), "alice");
  // EXPECT_EQ would print both values when they differ; comparing inside EXPECT_TRUE keeps the
  // secret out of the test output.
  EXPECT_TRUE(Project->Variables->GetVariable("PASS")->GetAsString(nullptr, true) == TestSecret);

  const auto remove = New<TWindowsCredentialDeleteAction>();
  // The literal name must match what "%APP%" expanded to in the write, or nothing would be found
  // to delete.
  remove->Application = "kv-app";
  EXPECT_TRUE(Run(*remove));
  EXPECT_EQ(Messages(), (TMessages{{"Deleted credentials for [kv-app] from credential manager", TStatusTag::Success}}));

  // Gone: reading names the application, deleting again fails with the store's text.
  EXPECT_FALSE(Run(*read));
  EXPECT_EQ(Messages(), (TMessages{{"No credential is stored for [kv-app]", TStatusTag::Error}}));
  EXPECT_FALSE(Run(*remove));
  EXPECT_EQ(Messages(), (TMessages{{"Element not found.", TStatusTag::Error}}));
}

TEST_F(CredentialActions, KindAndPersistenceReachTheStore)
{
  const auto store = std::make_shared<TMemoryStore>();
  Platform::SetCredentialStore(store);
  const auto write = NewWrite("kv-app");
  write->CredentialType = TWinCredentialType::DomainPassword;
  write->Persistence = TWinCredentialPersistence::Session;
  EXPECT_TRUE(Run(*write));
  // The same action runs again with another kind and another secret. Since the kind is part of the
  // key, this adds a second entry and leaves the first alone.
  write->CredentialType = TWinCredentialType::Generic;
  write->Persistence = TWinCredentialPersistence::LocalMachine;
  write->Secret = "other";
  EXPECT_TRUE(Run(*write));
  // In the order of the writes: session persistence goes to the session collection, local machine
  // to the default one.
  EXPECT_EQ(store->Collections,
            (std::vector{Platform::TSecretCollection::Session, Platform::TSecretCollection::Default}));
  ASSERT_EQ(store->Stored.size(), 2u);
  // Type 2 is the domain password written first; the generic entry holds "other", so a mix-up of
  // the two would show.
  EXPECT_TRUE(store->Stored.at({"kv-app", 2}).Secret == TestSecret) << "the stored secret differs";

  // The read finds the kind it asks for.
  const auto read = NewRead();
  // Both kinds are stored under one name, so getting the test secret back proves that the kind
  // took part in the lookup.
  read->CredentialType = TWinCredentialType::DomainPassword;
  EXPECT_TRUE(Run(*read));
  EXPECT_TRUE(Project->Variables->GetVariable("PASS")->GetAsString(nullptr, true) == TestSecret);
}

TEST_F(CredentialActions, ASecretReadIntoAPlainVariableIsWarnedAbout)
{
  const auto store = std::make_shared<TMemoryStore>();
  Platform::SetCredentialStore(store);
  EXPECT_TRUE(Run(*NewWrite()));
  EXPECT_TRUE(Run(*NewRead("PLAIN")));
  // The warning is logged before the success message and does not stop the read: Run returns true
  // and the variable is filled.
  EXPECT_EQ(Messages(),
            (TMessages{{"The variable PLAIN is not a password variable: its value may be shown wherever variables "
                        "are.",
                        TStatusTag::Warning},
                       {"Credential retrevied : kv-app", TStatusTag::Success}}));
  EXPECT_TRUE(Project->Variables->GetVariableValue("PLAIN").AsString() == TestSecret);
}

TEST_F(CredentialActions, BadPropertiesFailBeforeTheStoreIsTouched)
{
  const auto store = std::make_shared<TMemoryStore>();
  Platform::SetCredentialStore(store);
  // A variable that exists but is empty expands to nothing, which is a different error from
  // MISSING below, where the expansion itself fails.
  Add(Project->Variables, "EMPTY", TVariableType::btString, "");

  const auto write = NewWrite("%EMPTY%");
  EXPECT_FALSE(Run(*write));
  EXPECT_EQ(Messages(), (TMessages{{"ApplicationName is empty", TStatusTag::Error}}));
  write->Application = "%MISSING%";
  EXPECT_FALSE(Run(*write));
  ASSERT_EQ(Messages().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(Messages()[0].first.rfind("Error expanding ApplicationName : ", 0), 0u) << Messages()[0].first;

  // A secret that cannot be expanded is not quoted in the error.
  write->Application = "kv-app";
  // Between percent signs the secret reads as the name of an undefined variable. An error that
  // quoted the name, as expansion errors tend to, would put the secret in the log.
  write->Secret = std::string("%") + TestSecret + "%";
  EXPECT_FALSE(Run(*write));
  EXPECT_EQ(Messages(),
            (TMessages{{"Error expanding Secret : the secret holds a variable reference that cannot be expanded",
                        TStatusTag::Error}}));

  for (const char* undefined : {"USER", "PASS"}) {
    // Each pass breaks one of the two targets and leaves the other defined, so both lookups are
    // checked. The std::string in the comparison makes it compare text and not pointers.
    const auto read = NewRead();
    (undefined == std::string("USER") ? read->UserNameVariable : read->SecretVariable) = "NOPE";
    EXPECT_FALSE(Run(*read));
    EXPECT_EQ(Messages(), (TMessages{{"Variable not defined : NOPE", TStatusTag::Error}}));
  }
  // Covers every run above: an undefined target variable is noticed before the store is read, not
  // after.
  EXPECT_TRUE(store->Calls.empty());

  // The manager's own checks surface as the action's error.
  write->Secret = std::string(1281, 'x');
  EXPECT_FALSE(Run(*write));
  EXPECT_EQ(Messages(), (TMessages{{"The secret message has exceeded 2560 bytes.", TStatusTag::Error}}));
}

TEST_F(CredentialActions, ValidationNamesEveryEmptyProperty)
{
  // Returns the verdict together with the collected lines, each in the form property=message, so
  // one comparison covers both and the order of the errors.
  const auto check = [](TZBAction& action) {
    const auto errors = std::make_shared<TZBActionValidationError>(nullptr, "", "");
    const bool valid = action.Validate(errors);
    std::vector<std::string> lines;
    for (int i = 0; i < errors->GetErrors().Count(); ++i)
      lines.push_back(errors->GetErrors().Strings(i));
    return std::make_pair(valid, lines);
  };
  using TFound = std::pair<bool, std::vector<std::string>>;
  // A new action has none of these properties set, and validation goes on after the first empty
  // one to report them all.
  EXPECT_EQ(
    check(*New<TWindowsCredentialWriteAction>()),
    (TFound{false,
            {"Application=Application is required", "UserName=UserName is required", "Secret=Secret is required"}}));
  EXPECT_EQ(check(*New<TWindowsCredentialReadAction>()),
            (TFound{false,
                    {"Application=Application is required", "UserNameVariable=UserNameVariable is required",
                     "SecretVariable=SecretVariable is required"}}));
  EXPECT_EQ(check(*New<TWindowsCredentialDeleteAction>()), (TFound{false, {"Application=Application is required"}}));
  // "%APP%" passes as it stands: validation asks for text in the property.
  EXPECT_EQ(check(*NewWrite()), (TFound{true, {}}));
  EXPECT_EQ(check(*NewRead()), (TFound{true, {}}));
}

TEST_F(CredentialActions, TheSecretIsStoredEncryptedAndReadBack)
{
  TSerializationRegistry::RegisterClass<TWindowsCredentialWriteAction>(); // what registering the action type does
  const auto write = NewWrite();
  const TObjectRecord record = WriteObjectTree(write);
  EXPECT_EQ(record.SerializeName, "action.windows.cred.write");
  ASSERT_TRUE(record.Find("Secret"));
  // The property must be present in the record, yet must not contain the secret in readable form.
  EXPECT_EQ(record.Find("Secret")->find(TestSecret), std::string::npos);
  EXPECT_FALSE(record.Find("CredentialType")); // at its default
  EXPECT_FALSE(record.Find("Persistence"));
  const auto copy = std::dynamic_pointer_cast<TWindowsCredentialWriteAction>(ReadObjectTree(record, Project));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->Secret == TestSecret);
  // The record leaves this property out, so the copy's value has to come from its own default.
  EXPECT_EQ(copy->Persistence, TWinCredentialPersistence::LocalMachine);
}

} // namespace
