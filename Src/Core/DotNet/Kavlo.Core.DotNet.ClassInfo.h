#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Native classes as the managed side sees them. A class is named across the
// bridge by a 32-bit identity (0: no class), given out on first use.
namespace Kavlo {

class TClassMeta;

struct TNativeParameterInfo
{
  std::string TypeName;
  std::int32_t Class = 0;
  bool IsInParam = false;
  bool IsOutParam = false;
};

struct TNativeMethodInfo
{
  std::string Name;
  std::vector<TNativeParameterInfo> Params;
  std::string ResultTypeName; // "" without a result
  std::int32_t ResultClass = 0;
};

struct TNativePropertyInfo
{
  std::string PropertyName;
  std::string TypeName;
  std::int32_t Class = 0;
  bool CanGet = false;
  bool CanSet = false;
};

// A native class as scripts see it.
struct TNativeClassInfo
{
  std::string ClassName;
  std::vector<TNativeMethodInfo> Methods;
  std::vector<TNativePropertyInfo> Properties;
};

// The identity of a class across the bridge; 0 for nullptr.
std::int32_t NativeClassIdentity(const TClassMeta* cls);
// A new description of the class of that identity; raises for an unknown one.
TNativeClassInfo GetNativeClassInfo(std::int32_t classIdentity);

} // namespace Kavlo
