// A module package for the loader tests, built three ways: one that registers
// an action and a system variable, one without "ZBRegister"
// (KAVLO_TEST_PACKAGE_NO_REGISTER), one whose "Initialize" raises
// (KAVLO_TEST_PACKAGE_FAILING_INIT).
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"

#define KAVLO_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int InitializeCount = 0;

} // namespace

KAVLO_PACKAGE_EXPORT void Initialize()
{
#ifdef KAVLO_TEST_PACKAGE_FAILING_INIT
  throw Kavlo::Exception("The test package refuses to start");
#endif
  ++InitializeCount;
}

#if !defined(KAVLO_TEST_PACKAGE_NO_REGISTER) && !defined(KAVLO_TEST_PACKAGE_FAILING_INIT)

namespace {

class TTestPackageAction : public Kavlo::TZBAction
{
public:
  static const Kavlo::TClassMeta& ClassMeta()
  {
    static const Kavlo::TClassMeta& meta =
      Kavlo::TClassBuilder<TTestPackageAction>("TTestPackageAction", &Kavlo::TZBAction::ClassMeta())
        .SerializeAs("action.testpackage")
        .Register();
    return meta;
  }
  std::string GetActionName() override { return "Test Package Action"; }
};

} // namespace

// Registers the action and the variable TESTPACKAGE, whose value says how
// often the module was started and under which host.
KAVLO_PACKAGE_EXPORT void ZBRegister(Kavlo::IPackageLoadContext& context)
{
  Kavlo::ActionService()->RegisterActionClass("Test Packages", &TTestPackageAction::ClassMeta(), "");
  if (!context.IsSystemVariableDefined("TESTPACKAGE"))
    context.AddSystemVariable("TESTPACKAGE",
                              (context.GetIsIDE() ? "IDE " : "Runner ") + std::to_string(InitializeCount),
                              "Added by the test package");
}

#endif
