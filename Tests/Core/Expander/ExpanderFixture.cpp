/*
 * Builds the namespaces that expander tests run in and the helpers that put the expander under
 * load. The fixture constructor fills a project namespace and passes it to the local one, so text
 * expanded in the local namespace can use the project's variables. Nested makes input of a chosen
 * depth, and ExpandOnThread expands text on a thread whose stack size the caller picks, returning
 * either the result or the error as a string.
 */
#include "ExpanderFixture.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include <pthread.h>

#include <stdexcept>

using namespace Kavlo;
using Testing::Add;
using Testing::NewNamespace;

namespace ExpanderTest {

namespace {

class TRegistration : public ::testing::Environment
{
public:
  void SetUp() override { Testing::RegisterVariableTypes(); }
};

// This runs during static initialization, so the types are registered before the first fixture
// constructor adds variables. GoogleTest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const Registration = ::testing::AddGlobalTestEnvironment(new TRegistration);

} // namespace

TExpanderFixture::TExpanderFixture()
  : FProject(NewNamespace("Project", TVariableScope::vtProject)),
    FLocal(NewNamespace("Local", TVariableScope::vtLocal, FProject))
{
  using enum TVariableType;
  Add(FProject, "NAME", btString, "World");
  Add(FProject, "N", btInteger, "5");
  Add(FProject, "S", btString, "abcdef");
  Add(FProject, "PW", btPassword, "secret");
  Add(FProject, "D", btDouble, "2.5");
  // This is 2^53 + 1, which a double cannot hold: a detour through one would give
  // 9007199254740992. Setting it from an int64 keeps the last digit exact.
  Add(FProject, "BIG", btInteger, "0")->SetAsVariant(Platform::Variant(std::int64_t{9007199254740993}));
  Add(FProject, "DE", btString, "de");
  Add(FProject, "PCT", btString, "50%%");
  Add(FProject, "B", btString, "x%N%");
  // Expanded level by level, A gives %B%, then x%N%, then x5.
  Add(FProject, "A", btString, "%B%");
  Add(FProject, "REC", btString, "%REC%");
  Add(FProject, "R1", btString, "%R2%");
  Add(FProject, "R2", btString, "%R1%");
}

std::string Nested(const std::string& open, const std::string& inner, const std::string& close, int depth)
{
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += open;
  text += inner;
  for (int i = 0; i < depth; ++i)
    text += close;
  return text;
}

std::string ExpandOnThread(const IVariableNameSpacePtr& local, const std::string& text, std::size_t stackSize)
{
  struct TRun
  {
    // References are enough here because the caller joins the thread before its arguments go out
    // of scope.
    const IVariableNameSpacePtr& Local;
    const std::string& Text;
    std::string Outcome;
  } run{local, text, {}};
  const auto body = [](void* argument) -> void* {
    auto& r = *static_cast<TRun*>(argument);
    // An exception that left the thread's start routine would end the whole process, so it is
    // turned into text here.
    try {
      r.Outcome = TExpressionExpander::ExpandExpression(nullptr, r.Local, r.Text, true);
    } catch (const Exception& e) {
      r.Outcome = std::string("raised: ") + e.what();
    }
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_t thread;
  // A stack size below the platform's minimum is refused by pthread_attr_setstacksize, so it
  // throws in the calling thread instead of coming back as "raised: " text.
  if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, stackSize) != 0 ||
      pthread_create(&thread, &attributes, body, &run) != 0)
    throw std::runtime_error("cannot start a thread with a stack of " + std::to_string(stackSize) + " bytes");
  // The join must come before Outcome is read, and it keeps run alive while the thread uses it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return run.Outcome;
}

} // namespace ExpanderTest
