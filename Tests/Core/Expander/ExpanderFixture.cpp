#include "ExpanderFixture.h"

#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

using namespace Kavlo;
using Testing::Add;
using Testing::NewNamespace;

namespace ExpanderTest {

namespace {

class TRegistration : public ::testing::Environment
{
public:
  void SetUp() override
  {
    Testing::RegisterVariableTypes();
  }
};

[[maybe_unused]] ::testing::Environment* const Registration =
  ::testing::AddGlobalTestEnvironment(new TRegistration);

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
  Add(FProject, "BIG", btInteger, "0")->SetAsVariant(Platform::Variant(std::int64_t{9007199254740993}));
  Add(FProject, "DE", btString, "de");
  Add(FProject, "PCT", btString, "50%%");
  Add(FProject, "B", btString, "x%N%");
  Add(FProject, "A", btString, "%B%");
  Add(FProject, "REC", btString, "%REC%");
  Add(FProject, "R1", btString, "%R2%");
  Add(FProject, "R2", btString, "%R1%");
}

} // namespace ExpanderTest
