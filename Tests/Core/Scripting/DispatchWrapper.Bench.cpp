#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Kavlo;
using namespace Kavlo::Platform;

namespace {

class ICounted : public virtual IInterface
{
public:
  virtual std::int32_t GetCount() = 0;
};

// A declared class whose Count property scripts read.
class TCounted : public TWeakReferencedObject, public virtual ICounted
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TCounted>("TBenchCounted", nullptr).Property("Count", &TCounted::GetCount).Register();
    return meta;
  }

  std::int32_t GetCount() override { return FCount; }

private:
  std::int32_t FCount = 42;
};

[[maybe_unused]] const TClassMeta& Declared = TCounted::ClassMeta();

// The floor: the same read as a direct virtual call, with the conversion to
// a variant that a script needs as well. The compiler sees the one class
// here and would call it directly or read the field inline; the floor keeps
// the virtual call that callers of an interface from another unit make.
[[gnu::optimize("no-devirtualize", "no-devirtualize-speculatively")]] void BM_FloorVirtualGet(benchmark::State& state)
{
  std::shared_ptr<ICounted> counted = std::make_shared<TCounted>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(counted);
    Variant result(counted->GetCount());
    benchmark::DoNotOptimize(result);
  }
}

// A property read through the dispatch interface by the ID an engine keeps.
void BM_DispatchGet(benchmark::State& state)
{
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TCounted>());
  const std::string names[] = {"Count"};
  DISPID id = DISPID_UNKNOWN;
  script->GetIDsOfNames(names, std::span<DISPID>(&id, 1));
  TDispParams none;
  for (auto _ : state) {
    Variant result;
    script->Invoke(id, DISPATCH_PROPERTYGET, none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
}

// The same with the name looked up first, as an engine that keeps no IDs.
void BM_DispatchGetByName(benchmark::State& state)
{
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TCounted>());
  const std::string names[] = {"count"};
  TDispParams none;
  for (auto _ : state) {
    DISPID id = DISPID_UNKNOWN;
    script->GetIDsOfNames(names, std::span<DISPID>(&id, 1));
    Variant result;
    script->Invoke(id, DISPATCH_PROPERTYGET, none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
}

} // namespace

BENCHMARK(BM_FloorVirtualGet);
BENCHMARK(BM_DispatchGet);
BENCHMARK(BM_DispatchGetByName);
