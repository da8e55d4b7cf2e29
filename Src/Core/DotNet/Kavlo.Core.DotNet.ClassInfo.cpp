/*
 * Describes native classes to managed code by small integers instead of pointers. A process-wide
 * table gives a class its identity on first mention, and a description carries the identities of
 * the classes its members use, so the managed side can ask for those in turn. Such classes are
 * numbered but not described at once, which keeps cyclic references from recursing.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.ClassInfo.h"

#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"

#include <map>
#include <mutex>

namespace Kavlo {

namespace {

// The identities given out so far, both ways.
//
// Locks: FLock around both maps.
class TClassIdentities
{
public:
  std::int32_t IdentityOf(const TClassMeta* cls)
  {
    if (!cls)
      return 0;
    const std::lock_guard guard(FLock);
    // Identities run from 1 in order of first request: classes A, B, A get 1, 2, 1. For a known
    // class try_emplace keeps the old number and drops the new one.
    const auto [found, added] = FByClass.try_emplace(cls, static_cast<std::int32_t>(FClasses.size() + 1));
    if (added)
      FClasses.push_back(cls);
    return found->second;
  }

  // nullptr for an identity never given out.
  const TClassMeta* ClassOf(std::int32_t identity)
  {
    const std::lock_guard guard(FLock);
    // 0 stands for no class, so the valid range is 1 to FClasses.size(); identity 3 reads index 2.
    return identity > 0 && static_cast<std::size_t>(identity) <= FClasses.size()
      ? FClasses[static_cast<std::size_t>(identity) - 1]
      : nullptr;
  }

private:
  std::mutex FLock;
  std::map<const TClassMeta*, std::int32_t> FByClass;
  // Append-only: removing or reordering entries would change what identities already handed out
  // mean.
  std::vector<const TClassMeta*> FClasses; // identity - 1 to class
};

TClassIdentities& Identities()
{
  static TClassIdentities identities;
  return identities;
}

} // namespace

std::int32_t NativeClassIdentity(const TClassMeta* cls)
{
  return Identities().IdentityOf(cls);
}

TNativeClassInfo GetNativeClassInfo(std::int32_t classIdentity)
{
  const TClassMeta* cls = Identities().ClassOf(classIdentity);
  const IClassInfoCachePtr cache = ClassInfoCache();
  const IClassInfoPtr info = cls && cache ? cache->GetClassInfo(cls) : nullptr;
  // An unknown identity, an absent cache and a class without info all end in this error.
  if (!info)
    throw Exception("No native class is known by the identity " + std::to_string(classIdentity));

  TNativeClassInfo result;
  result.ClassName = info->GetClassName();
  for (const IMethodInfoPtr& method : info->GetMethods()) {
    TNativeMethodInfo& described = result.Methods.emplace_back();
    described.Name = method->GetName();
    // Without a return type the result fields keep their defaults.
    if (const std::shared_ptr<ITypeInfo> resultType = method->GetReturnType()) {
      described.ResultTypeName = resultType->GetName();
      described.ResultClass = NativeClassIdentity(resultType->GetClassAddress());
    }
    for (const IParameterInfoPtr& parameter : method->GetParameters())
      described.Params.push_back({parameter->GetTypeName(), NativeClassIdentity(parameter->GetClassAddress()),
                                  parameter->GetInParam(), parameter->GetOutParam()});
  }
  for (const IPropertyInfoPtr& property : info->GetProperties())
    result.Properties.push_back({property->GetName(), property->GetTypeName(),
                                 NativeClassIdentity(property->GetClassAddress()), property->GetCanGet(),
                                 property->GetCanSet()});
  return result;
}

} // namespace Kavlo
