/*
 * Exercises the credential manager against a live Secret Service store: what is written under a
 * name and type is read back, replaced and deleted, with the limits and errors met on the way. The
 * fixture skips its tests when the shared private keyring reports a problem, while the masking
 * test uses no store and runs without it. The store keeps its content between steps, so the tests
 * use different names and delete a credential where a later step must not find it.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CredentialManager.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Support/Concurrently.h"
#include "Support/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <latch>

using namespace Kavlo;

namespace {

class CredentialStoreTest : public ::testing::Test
{
protected:
  // A skip raised in SetUp also keeps the test body from running, so no test of this fixture
  // reaches the store without a keyring.
  void SetUp() override
  {
    if (const std::string& problem = Testing::SharedPrivateKeyring().Problem; !problem.empty())
      GTEST_SKIP() << problem << " (needs dbus and gnome-keyring)";
  }
};

using enum TCredentialPersistence;
using enum TCredentialType;

// Compares without printing the secret.
void ExpectCredential(const std::optional<TCredentialWrapper>& credential, const std::string& user,
                      const std::string& secret, const std::string& comment)
{
  // A failed assertion ends just this helper, before the empty optional would be dereferenced; the
  // calling test goes on.
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->GetUserName(), user);
  // EXPECT_EQ would print both operands on failure, so the comparison is made first and its
  // boolean is checked.
  EXPECT_TRUE(credential->GetSecret() == secret) << "the secret read back differs";
  EXPECT_EQ(credential->GetComment(), comment);
}

TEST_F(CredentialStoreTest, WriteReadAndDeleteRoundTrip)
{
  const std::string secret = "s3cr\xc3\xa9t-\xf0\x9f\x94\x91";
  for (const TCredentialPersistence persistence :
       {CRED_PERSIST_SESSION, CRED_PERSIST_LOCAL_MACHINE, CRED_PERSIST_ENTERPRISE}) {
    SCOPED_TRACE(static_cast<int>(persistence));
    TCredentialManager::WriteCredential("kv-app", "alice", secret, "a comment", persistence, CRED_TYPE_GENERIC);
    ExpectCredential(TCredentialManager::ReadCredential("kv-app", CRED_TYPE_GENERIC), "alice", secret, "a comment");
    // The type is part of the lookup: the same name under another type yields an empty optional,
    // not an exception.
    EXPECT_FALSE(TCredentialManager::ReadCredential("kv-app", CRED_TYPE_DOMAIN_PASSWORD));

    // Writing again replaces the credential, also with another user.
    TCredentialManager::WriteCredential("kv-app", "bob", secret + "2", persistence);
    // The write just above gives neither comment nor type: the read finds it as generic, and its
    // empty comment shows that nothing of alice's credential is kept.
    const std::optional<TCredentialWrapper> replaced = TCredentialManager::ReadCredential("kv-app", CRED_TYPE_GENERIC);
    ExpectCredential(replaced, "bob", secret + "2", "");
    EXPECT_EQ(replaced->GetApplicationName(), "kv-app");
    EXPECT_EQ(replaced->GetCredentialType(), CRED_TYPE_GENERIC);

    TCredentialManager::DeleteCredential("kv-app");
    EXPECT_FALSE(TCredentialManager::ReadCredential("kv-app", CRED_TYPE_GENERIC));
  }
  // The type keeps two credentials of one name apart.
  TCredentialManager::WriteCredential("kv-both", "generic", "one", CRED_PERSIST_SESSION, CRED_TYPE_GENERIC);
  TCredentialManager::WriteCredential("kv-both", "domain", "two", CRED_PERSIST_SESSION, CRED_TYPE_DOMAIN_PASSWORD);
  // Deleted while both exist, so the domain credential has to survive with its own user and
  // secret.
  TCredentialManager::DeleteCredential("kv-both", CRED_TYPE_GENERIC);
  ExpectCredential(TCredentialManager::ReadCredential("kv-both", CRED_TYPE_DOMAIN_PASSWORD), "domain", "two", "");
}

TEST_F(CredentialStoreTest, DeletingWhatIsNotStoredFails)
{
  // EXPECT_THROW would check the exception type alone; catching it here lets the message be
  // compared too.
  try {
    TCredentialManager::DeleteCredential("kv-never-written", CRED_TYPE_GENERIC);
    FAIL() << "no error";
  } catch (const Platform::EOSError& error) {
    EXPECT_STREQ(error.what(), "Element not found.");
  }
}

TEST_F(CredentialStoreTest, LimitsAndRequiredArguments)
{
  const std::string pair = "\xf0\x9f\x94\x91"; // two UTF-16 units
  std::string pairs640, pairs641 = pair;
  for (int i = 0; i < 640; ++i)
    pairs640 += pair;
  pairs641 += pairs640;
  struct TCase
  {
    std::string Application, User, Secret, Comment, Error;
  };
  // The secret limit counts bytes of UTF-16: 1280 'x' make 2560 and pass, while 1281 make 2562 and
  // fail although they are far fewer bytes in UTF-8. The pairs meet the same edge with 640 * 4 =
  // 2560 and 641 * 4 = 2564.
  const TCase cases[] = {
    {"", "u", "s", "", "applicationName is required"},
    {"a", "", "s", "", "userName is required"},
    {"a", "u", "", "", "secret is required"},
    {"kv-limit", "u", std::string(1280, 'x'), std::string(255, 'c'), ""},
    {"kv-limit", "u", std::string(1281, 'x'), "", "The secret message has exceeded 2560 bytes."},
    {"kv-limit", "u", pairs640, "", ""},
    {"kv-limit", "u", pairs641, "", "The secret message has exceeded 2560 bytes."},
    {"kv-limit", "u", "s", std::string(256, 'c'), "The comment message has exceeded 256 characters."},
  };
  for (const TCase& test : cases) {
    // Stays empty when nothing is thrown, so an empty expected Error means that the write must
    // succeed.
    std::string error;
    try {
      TCredentialManager::WriteCredential(test.Application, test.User, test.Secret, test.Comment, CRED_PERSIST_SESSION);
    } catch (const Platform::EArgumentException& e) {
      error = e.what();
    }
    EXPECT_EQ(error, test.Error) << test.Application << "/" << test.User << " secret of " << test.Secret.size()
                                 << " bytes, comment of " << test.Comment.size();
    // The accepted cases are all stored as kv-limit. Each is read back whole, which shows that
    // nothing was truncated, and deleted before the next.
    if (test.Error.empty()) {
      ExpectCredential(TCredentialManager::ReadCredential("kv-limit", CRED_TYPE_GENERIC), "u", test.Secret,
                       test.Comment);
      TCredentialManager::DeleteCredential("kv-limit");
    }
  }
  EXPECT_THROW(TCredentialManager::DeleteCredential(""), Platform::EArgumentNilException);
}

TEST_F(CredentialStoreTest, ThreadsUsingTheStoreFirstAtOnceKeepTheirOwn)
{
  // In a process of its own, as CTest runs each test, the threads open the
  // Secret Service library together.
  constexpr int ThreadCount = 2;
  // The count must equal the number of tasks: with fewer arrivals, those waiting would block for
  // good.
  std::latch start(ThreadCount);
  std::vector<std::function<void()>> tasks;
  // The index is captured by value because the loop variable changes and is gone before the tasks
  // run.
  for (int i = 0; i < ThreadCount; ++i)
    tasks.emplace_back([&start, i] {
      const std::string name = "kv-thread-" + std::to_string(i);
      const std::string user = "user-" + std::to_string(i);
      // The names are built before the wait, so the store calls come first after the release and
      // can overlap.
      start.arrive_and_wait();
      TCredentialManager::WriteCredential(name, user, "secret-" + name, CRED_PERSIST_SESSION);
      ExpectCredential(TCredentialManager::ReadCredential(name, CRED_TYPE_GENERIC), user, "secret-" + name, "");
      TCredentialManager::DeleteCredential(name);
    });
  Testing::RunConcurrently(tasks);
}

TEST(Credential, DescriptionMasksTheSecret)
{
  TCredentialWrapper credential("app", "user", "hunter2", "note", CRED_TYPE_DOMAIN_PASSWORD);
  const std::string text = credential.ToString();
  // The mask has eight asterisks for a secret of seven characters, so it does not give away the
  // length.
  EXPECT_EQ(text, "CredentialType: 2, ApplicationName: app, UserName: user, Secret: ********, Comment: note");
}

} // namespace
