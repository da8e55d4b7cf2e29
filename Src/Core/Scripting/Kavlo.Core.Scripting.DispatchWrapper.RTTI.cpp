/*
 * Describes classes as text and type names for managed code, building a description on first
 * request and caching it by class address. ClassInfoCache resolves the cache service, whose
 * GetClassInfo constructs a TClassInfoImpl from the registered methods and properties that
 * TDispatchWrapperData returns. Parameters, results and properties get their type names through
 * DescribeType. A finished description is a snapshot: methods registered later appear only after
 * RemoveClassInfo has dropped the entry and the class is requested again.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"

#include <mutex>
#include <unordered_map>

namespace Kavlo {

namespace {

// A type by its kind: its name for managed code and its declared class.
struct TTypeDescription
{
  std::string Name;
  // Set only for an object type whose class was found in the registry; IsClass depends on that.
  const TClassMeta* Class = nullptr;
};

// Maps a property kind to the type name shown to managed code. Booleans and enumerations share
// "Int32" with integers, so the description does not tell them apart. Only the object branch can
// yield a class.
TTypeDescription DescribeType(TPropertyKind kind, const std::type_info* objectType, const std::string& typeName)
{
  switch (kind) {
  case TPropertyKind::pkInteger:
  case TPropertyKind::pkBoolean:
  case TPropertyKind::pkEnumeration:
    return {"Int32"};
  case TPropertyKind::pkSet:
    return {"Byte"};
  case TPropertyKind::pkFloat:
  case TPropertyKind::pkDateTime:
    return {"Double"};
  case TPropertyKind::pkString:
    return {"String"};
  case TPropertyKind::pkStringList:
    return {typeName};
  case TPropertyKind::pkObject:
    // An object type that is missing from the registry, or given without type information, falls
    // through to plain "Object" with no class.
    if (const TClassMeta* cls = objectType ? TClassMetaRegistry::Find(*objectType) : nullptr)
      return {cls->Name(), cls};
    return {"Object"};
  default: // 64-bit integers and variants
    return {"Object"};
  }
}

class TTypeInfoImpl : public ITypeInfo
{
public:
  explicit TTypeInfoImpl(TTypeDescription type) : FType(std::move(type)) {}

  std::string GetName() override { return FType.Name; }
  const TClassMeta* GetClassAddress() override { return FType.Class; }
  bool IsClass() override { return FType.Class != nullptr; }
  std::string ToString() override { return FType.Name; }

private:
  const TTypeDescription FType;
};

class TParameterInfoImpl : public IParameterInfo
{
public:
  explicit TParameterInfoImpl(const TParameterMeta& parameter)
    : FName(parameter.Name),
      FOutParam(parameter.ByReference),
      FType(DescribeType(parameter.Kind, parameter.ObjectType, {}))
  {}

  std::string GetName() override { return FName; }
  std::string GetTypeName() override { return FType.Name; }
  bool GetInParam() override { return true; }
  // A by-reference parameter reports both in and out, since GetInParam is true for every
  // parameter.
  bool GetOutParam() override { return FOutParam; }
  const TClassMeta* GetClassAddress() override { return FType.Class; }
  std::string ToString() override { return (FOutParam ? "var " : "const ") + FName + " : " + FType.Name; }

private:
  const std::string FName;
  const bool FOutParam;
  const TTypeDescription FType;
};

class TMethodInfoImpl : public IMethodInfo
{
public:
  // The script name is passed separately from the metadata, so one declared method can be
  // described under several names.
  TMethodInfoImpl(std::string name, const TMethodMeta& method) : FName(std::move(name))
  {
    for (const TParameterMeta& parameter : method.Parameters)
      FParameters.push_back(std::make_shared<TParameterInfoImpl>(parameter));
    // Every kind other than the two procedure kinds gets a return type. ToString and callers tell
    // functions from procedures by whether this pointer is set.
    if (method.Kind != TMethodKind::mkProcedure && method.Kind != TMethodKind::mkClassProcedure)
      FReturnType = std::make_shared<TTypeInfoImpl>(DescribeType(method.ResultKind, method.ResultObjectType, {}));
  }

  std::string GetName() override { return FName; }
  const std::vector<IParameterInfoPtr>& GetParameters() override { return FParameters; }
  std::shared_ptr<ITypeInfo> GetReturnType() override { return FReturnType; }

  std::string ToString() override
  {
    std::string text = (FReturnType ? "function " : "procedure ") + FName;
    if (!FParameters.empty()) {
      text += "(";
      // The separator is chosen by comparing pointers: each parameter is a distinct object, so
      // only the first one matches front() and goes without a comma.
      for (const IParameterInfoPtr& parameter : FParameters)
        text += (parameter == FParameters.front() ? "" : ", ") + parameter->ToString();
      text += ")";
    }
    // A function Foo with one string parameter A and an integer result reads "function Foo(const A
    // : String) : Int32;".
    return text + (FReturnType ? " : " + FReturnType->GetName() + ";" : ";");
  }

private:
  const std::string FName;
  std::vector<IParameterInfoPtr> FParameters;
  std::shared_ptr<ITypeInfo> FReturnType;
};

class TPropertyInfoImpl : public IPropertyInfo
{
public:
  TPropertyInfoImpl(std::string name, const TPropertyMeta& property)
    : FCanSet(!property.IsReadOnly()),
      FName(std::move(name)),
      FIsDefault(property.Default.has_value() && *property.Default != 0),
      FType(DescribeType(property.Kind, nullptr, property.TypeName))
  {
    // Property metadata is described without type information, so DescribeType has just answered
    // "Object". The class is looked up by its type name here instead, and "Object" stays when that
    // name is not registered. This late replacement is why FType is not const.
    if (property.Kind == TPropertyKind::pkObject)
      if (const TClassMeta* cls = TClassMetaRegistry::FindByName(property.TypeName))
        FType = {cls->Name(), cls};
  }

  bool GetCanSet() override { return FCanSet; }
  bool GetCanGet() override { return true; }
  std::string GetTypeName() override { return FType.Name; }
  const TClassMeta* GetClassAddress() override { return FType.Class; }
  std::string GetName() override { return FName; }
  bool GetIsDefault() override { return FIsDefault; }
  std::string ToString() override { return "Property " + FName + " : " + FType.Name + ";"; }

private:
  const bool FCanSet;
  const std::string FName;
  const bool FIsDefault;
  TTypeDescription FType;
};

class TClassInfoImpl : public IClassInfo
{
public:
  // Keeps a reference to the class, which must therefore outlive the description, while names are
  // copied out of the temporary member lists. Both loops dereference the member's Method or
  // Property unchecked, relying on each list to hold only members of its own kind.
  explicit TClassInfoImpl(const TClassMeta& cls) : FClass(cls)
  {
    for (const TMemberData& member : TDispatchWrapperData::GetRegisteredMethodsForClass(cls)) {
      // A method with a managed overload adds an extra entry just before its own: the overload's
      // alias combined with the signature of the declared method called OverloadName. If the class
      // has no such method, the extra entry is left out.
      if (const auto& overload = member.Method->DotNetOverload)
        if (const TMethodMeta* other = cls.FindMethod(overload->OverloadName))
          FMethods.push_back(std::make_shared<TMethodInfoImpl>(overload->Alias, *other));
      FMethods.push_back(std::make_shared<TMethodInfoImpl>(member.Alias, *member.Method));
    }
    for (const TMemberData& member : TDispatchWrapperData::GetPropertiesForClass(cls)) {
      auto property = std::make_shared<TPropertyInfoImpl>(member.Alias, *member.Property);
      // When several properties report themselves as default, the last one in list order leaves
      // its name here; with none, the name stays empty.
      if (property->GetIsDefault())
        FDefaultPropName = member.Alias;
      FProperties.push_back(std::move(property));
    }
  }

  const std::vector<IPropertyInfoPtr>& GetProperties() override { return FProperties; }
  const std::vector<IMethodInfoPtr>& GetMethods() override { return FMethods; }
  std::string GetDefaultPropName() override { return FDefaultPropName; }
  const TClassMeta* GetClass() override { return &FClass; }
  std::string GetClassName() override { return FClass.Name(); }

  std::string ToString() override
  {
    std::string text = "type\r\n " + FClass.Name() + " = class\r\n public\r\n";
    for (const IMethodInfoPtr& method : FMethods)
      text += "  " + method->ToString() + "\r\n";
    text += " published\r\n";
    for (const IPropertyInfoPtr& property : FProperties)
      text += "  " + property->ToString() + "\r\n";
    return text + " end;\r\n";
  }

private:
  const TClassMeta& FClass;
  std::vector<IPropertyInfoPtr> FProperties;
  std::vector<IMethodInfoPtr> FMethods;
  std::string FDefaultPropName;
};

// Locks: FLock guards FCache only; descriptions are built outside it.
class TClassInfoCache : public IClassInfoCache
{
public:
  IClassInfoPtr GetClassInfo(const TClassMeta* cls) override
  {
    if (!cls)
      return nullptr;
    {
      // This lock ends before the description is built, because building calls into
      // TDispatchWrapperData, which takes its own mutex; the two locks are thus never nested here.
      std::lock_guard lock(FLock);
      if (const auto found = FCache.find(cls); found != FCache.end())
        return found->second;
    }
    IClassInfoPtr info = std::make_shared<TClassInfoImpl>(*cls);
    std::lock_guard lock(FLock);
    // Two threads may both miss and build a description for the same class. try_emplace keeps the
    // one inserted first and returns it to both, so the later copy is discarded.
    return FCache.try_emplace(cls, std::move(info)).first->second;
  }

  // Drops only the cache's own reference: callers still holding the description keep using the old
  // one, and the next request builds a new one. Removing a class that was never cached does
  // nothing.
  void RemoveClassInfo(const TClassMeta& cls) override
  {
    std::lock_guard lock(FLock);
    FCache.erase(&cls);
  }

private:
  std::mutex FLock;
  // Keyed by the address of the metadata object, not by the class name.
  std::unordered_map<const TClassMeta*, IClassInfoPtr> FCache;
};

} // namespace

void RegisterClassInfoCache()
{
  TCoreIoCRegister::RegisterType<IClassInfoCache, TClassInfoCache>(true);
}

IClassInfoCachePtr ClassInfoCache()
{
  try {
    // Only a failed resolution becomes nullptr, which callers have to check for; other exceptions
    // pass through.
    return TCoreIoC::Resolve<IClassInfoCache>();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
}

} // namespace Kavlo
