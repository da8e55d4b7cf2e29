#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>
#include <vector>

// Script-visible classes described as plain data, with the type names of
// managed runtimes ("Int32", "Double", "String", "Object"), for engines that
// present the engine's classes to managed code.
namespace Kavlo {

class TClassMeta;

// A parameter or result type.
class ITypeInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{32B20F78-95CC-4864-803B-673D1B78F22D}");

  virtual std::string GetName() = 0;
  // The declared class of an object type; nullptr for other types.
  virtual const TClassMeta* GetClassAddress() = 0;
  virtual bool IsClass() = 0;
  virtual std::string ToString() = 0;
};

class IParameterInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{FE863B3E-4B18-40B0-B079-2F8D975C3EFA}");

  virtual std::string GetName() = 0;
  virtual std::string GetTypeName() = 0;
  virtual bool GetInParam() = 0;
  virtual bool GetOutParam() = 0;
  virtual const TClassMeta* GetClassAddress() = 0;
  // "const A : String", "var B : Int32".
  virtual std::string ToString() = 0;
};

using IParameterInfoPtr = std::shared_ptr<IParameterInfo>;

class IMethodInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{4E9F048D-2AD7-4201-834B-01A073353AA3}");

  virtual std::string GetName() = 0;
  virtual const std::vector<IParameterInfoPtr>& GetParameters() = 0;
  // nullptr for a procedure.
  virtual std::shared_ptr<ITypeInfo> GetReturnType() = 0;
  // "procedure Foo(const A : String, var B : Int32);".
  virtual std::string ToString() = 0;
};

using IMethodInfoPtr = std::shared_ptr<IMethodInfo>;

class IPropertyInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{2DB49BC5-9221-43E7-954A-A3D0960F9FF3}");

  virtual bool GetCanSet() = 0;
  virtual bool GetCanGet() = 0;
  virtual std::string GetTypeName() = 0;
  virtual const TClassMeta* GetClassAddress() = 0;
  virtual std::string GetName() = 0;
  virtual bool GetIsDefault() = 0;
  // "Property Name : String;".
  virtual std::string ToString() = 0;
};

using IPropertyInfoPtr = std::shared_ptr<IPropertyInfo>;

class IClassInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{406A83AB-07C8-4556-879A-F42F23B22199}");

  // In the order of the class's property members.
  virtual const std::vector<IPropertyInfoPtr>& GetProperties() = 0;
  // The registered methods of the class and its ancestors.
  virtual const std::vector<IMethodInfoPtr>& GetMethods() = 0;
  virtual std::string GetDefaultPropName() = 0;
  virtual const TClassMeta* GetClass() = 0;
  virtual std::string GetClassName() = 0;
  // The class as a declaration: "type", " Name = class", " public" and its
  // methods, " published" and its properties, " end;", lines ending CR LF.
  virtual std::string ToString() = 0;
};

using IClassInfoPtr = std::shared_ptr<IClassInfo>;

// Descriptions of classes, built on first request and kept until a method
// is registered for the class.
//
// Locks: one mutex around the cache; a description is built outside it.
class IClassInfoCache : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9AEE8A36-DA62-4D6B-9609-B7DCA3EB3A55}");

  // nullptr for nullptr.
  virtual IClassInfoPtr GetClassInfo(const TClassMeta* cls) = 0;
  virtual void RemoveClassInfo(const TClassMeta& cls) = 0;
};

using IClassInfoCachePtr = std::shared_ptr<IClassInfoCache>;

// Registers the cache with the service container.
void RegisterClassInfoCache();
// The process-wide cache; nullptr while none is registered.
IClassInfoCachePtr ClassInfoCache();

} // namespace Kavlo
