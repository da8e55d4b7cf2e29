/*
 * Checks the run-time loading of the Secret Service library: the error text for files that are
 * refused, the shared objects its functions come from, and what threads get that ask for the
 * function table together. Two helpers turn the outcomes into strings that can be compared, one
 * giving the error of an open, the other the file that holds an address. Functions() returns a
 * reference to a table, so sharing is shown by comparing the table's address.
 */
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Services/Kavlo.Platform.Services.SecretLibrary.h"

#include "Support/Concurrently.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <latch>
#include <string>

using namespace Kavlo::Platform;
using Kavlo::Testing::TTempFolder;

namespace {

// The error of opening the file as the Secret Service library; "" when it opened.
std::string SecretOpenError(const std::string& fileName)
{
  try {
    SecretLibrary::Open(fileName);
    return {};
  } catch (const EOSError& error) {
    return error.what();
  }
}

// The file of the library that holds the address.
std::string FileHolding(const void* address)
{
  // dladdr returns 0 for an address in no loaded object, and the name may be null; both give "",
  // in which the callers' find then fails.
  Dl_info info{};
  return ::dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

} // namespace

TEST(SecretLibrary, AFileThatIsNotTheLibraryIsRefusedByName)
{
  const TTempFolder folder;
  const std::string text = folder.Write("libsecret-1.so.0", "not a library\n");
  struct TCase
  {
    std::string File, Reason;
  };
  const TCase cases[] = {
    {"libsecret-none.so.0", "libsecret-none.so.0: cannot open shared object file: No such file or directory"},
    {text, text + ": "},
    // A library, even the one the Secret Service library is built on, lacks its functions.
    {"libz.so.1", "it has no secret_password_clear_finish"},
    {"libglib-2.0.so.0", "it has no secret_password_clear_finish"},
  };
  for (const TCase& test : cases) {
    const std::string error = SecretOpenError(test.File);
    // rfind from position 0 can match just at the start, so 0 means "begins with". The loader's
    // own words after the path of the text file are thereby left open.
    EXPECT_EQ(error.rfind("The Secret Service library " + test.File + " could not be loaded: " + test.Reason, 0), 0U)
      << error;
  }
  // Whatever was refused, the library opens.
  EXPECT_EQ(SecretOpenError(SecretLibrary::DefaultFileName), "");
}

TEST(SecretLibrary, GLibIsReachedThroughTheLibrary)
{
  const SecretLibrary::TFunctions& functions = SecretLibrary::Functions();
// Expands once per listed name, which serves both as the member to test and as the label of a
// failure.
#define KAVLO_EXPECT_FOUND(name) EXPECT_NE(reinterpret_cast<const void*>(functions.name), nullptr) << #name;
  KAVLO_SECRET_FUNCTIONS(KAVLO_EXPECT_FOUND)
#undef KAVLO_EXPECT_FOUND
  EXPECT_NE(FileHolding(reinterpret_cast<const void*>(functions.secret_password_storev)).find("libsecret-1.so"),
            std::string::npos);
  EXPECT_NE(FileHolding(reinterpret_cast<const void*>(functions.g_hash_table_new_full)).find("libglib-2.0.so"),
            std::string::npos);
  EXPECT_NE(FileHolding(reinterpret_cast<const void*>(functions.g_object_unref)).find("libgobject-2.0.so"),
            std::string::npos);
}

TEST(SecretLibrary, ThreadsThatOpenItAtOnceShareOneTable)
{
  constexpr int ThreadCount = 4;
  // The count must equal the number of tasks: each waits here until the last has arrived, so that
  // the calls below overlap.
  std::latch start(ThreadCount);
  const SecretLibrary::TFunctions* seen[ThreadCount] = {};
  std::vector<std::function<void()>> tasks;
  for (int i = 0; i < ThreadCount; ++i)
    tasks.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each task writes its own slot, so the array needs no lock.
      seen[i] = &SecretLibrary::Functions();
    });
  Kavlo::Testing::RunConcurrently(tasks);
  for (const SecretLibrary::TFunctions* functions : seen) {
    EXPECT_EQ(functions, seen[0]);
    EXPECT_NE(functions->g_main_context_new, nullptr);
  }
}
