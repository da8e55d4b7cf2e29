#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
class TXmlDocument;
} // namespace Kavlo::Platform

namespace Kavlo {

using TXmlDocumentRef = std::shared_ptr<Platform::TXmlDocument>;

// The category of XML documents among the project objects.
inline constexpr const char* XMLObjectCategory = "XMLObject";

// A named XML document a run registered as a project object, with the file
// it came from.
class KAVLO_API IZBXMLObject : public virtual IProjectObject
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{CFD23B90-9139-46FF-A472-95736F51C2D0}");

  virtual std::string TypeName() = 0;
  virtual std::string GetCategory() = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual IInterface* GetObject() = 0;
  // nullptr until a document is set.
  virtual TXmlDocumentRef GetXMLObject() = 0;
  virtual void SetXMLObject(const TXmlDocumentRef& value) = 0;
  virtual std::string GetSourceFile() = 0;
  virtual void SetSourceFile(const std::string& value) = 0;
};

using IZBXMLObjectPtr = std::shared_ptr<IZBXMLObject>;

// The persistent class "xmldoc"; only its name is stored.
class KAVLO_API TZBXMLObject : public TSerializableObject, public virtual IZBXMLObject
{
public:
  static const TClassMeta& ClassMeta();
  static std::string ClassTypeName() { return "BaseXMLObject"; }
  virtual std::string GetTypeName() { return ClassTypeName(); }

  // IProjectObject
  std::string Get_Category() override { return GetCategory(); }
  std::string Get_Name() override { return FName; }
  void Set_Name(const std::string& Value) override { FName = Value; }
  void Reset() override {}

  // IZBXMLObject
  std::string TypeName() override { return GetTypeName(); }
  std::string GetCategory() override { return XMLObjectCategory; }
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  IInterface* GetObject() override { return this; }
  TXmlDocumentRef GetXMLObject() override { return FXMLObject; }
  void SetXMLObject(const TXmlDocumentRef& value) override { FXMLObject = value; }
  std::string GetSourceFile() override { return FSourceFile; }
  void SetSourceFile(const std::string& value) override { FSourceFile = value; }

private:
  std::string FName;
  TXmlDocumentRef FXMLObject;
  std::string FSourceFile;
};

// A kind of XML object: its metadata (which creates instances) and its type name.
struct TXMLObjectClass
{
  const TClassMeta* Meta = nullptr;
  std::string TypeName;
};

// A kind of XML object of class T, which gives its type name as ClassTypeName.
template <class T>
TXMLObjectClass XMLObjectClassOf()
{
  return {&T::ClassMeta(), T::ClassTypeName()};
}

class IZBXMLObjectListPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9CC35888-B1AB-4474-B6FC-6A774F2B6F3B}");

  virtual void AddXMLObject(const IZBXMLObjectPtr& AXMLObject) = 0;
};

class KAVLO_API IZBXMLObjectList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1C5140A6-C5D1-41D9-94F5-9DA4DCD70102}");

  virtual int GetCount() = 0;
  // nullptr outside the list.
  virtual IZBXMLObjectPtr GetXMLObject(int index) = 0;
  // The first of that name without regard to case; nullptr when none.
  virtual IZBXMLObjectPtr FindXMLObjectByName(const std::string& name) = 0;
};

using IZBXMLObjectListPtr = std::shared_ptr<IZBXMLObjectList>;

class KAVLO_API IZBXMLObjectTypeRegistry : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{C312EBC7-4FB5-4E32-AB09-AC2061341E16}");

  // A type name registered already (in any letter case) keeps its class.
  virtual void RegisterXMLObjectClass(const TXMLObjectClass& AClass) = 0;
  // Replaces the list's items by the type names, each with its class.
  virtual void GetClassList(Platform::TStringList& AList) = 0;
  // nullptr when no class has that type name.
  virtual const TClassMeta* GetClass(const std::string& AName) = 0;
};

class KAVLO_API IZBXMLObjectDesignServices : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{EE5CF784-B281-4046-8909-E9750D0B596F}");

  // The designer's XML objects, all or those whose type is among the comma
  // text; empty without a designer.
  virtual IZBXMLObjectListPtr GetXMLObjectList(const std::string& ATypes) = 0;
};

class KAVLO_API TZBXMLObjectList : public TWeakReferencedObject,
                                   public virtual IZBXMLObjectList,
                                   public virtual IZBXMLObjectListPrivate
{
public:
  void AddXMLObject(const IZBXMLObjectPtr& AXMLObject) override { FXMLObjectList.push_back(AXMLObject); }
  int GetCount() override { return static_cast<int>(FXMLObjectList.size()); }
  IZBXMLObjectPtr GetXMLObject(int index) override;
  IZBXMLObjectPtr FindXMLObjectByName(const std::string& name) override;

private:
  std::vector<IZBXMLObjectPtr> FXMLObjectList;
};

// The kinds of XML objects by type name. Its lock guards the entries.
class KAVLO_API TZBXMLObjectTypeRegistry : public TWeakReferencedObject, public virtual IZBXMLObjectTypeRegistry
{
public:
  void RegisterXMLObjectClass(const TXMLObjectClass& AClass) override;
  void GetClassList(Platform::TStringList& AList) override;
  const TClassMeta* GetClass(const std::string& AName) override;

private:
  std::mutex FLock;
  std::vector<TXMLObjectClass> FClasses;
};

class KAVLO_API TZBXMLObjectDesignServices : public TWeakReferencedObject, public virtual IZBXMLObjectDesignServices
{
public:
  IZBXMLObjectListPtr GetXMLObjectList(const std::string& ATypes) override;
};

// The two services from the service container.
class KAVLO_API TXMLObjectTypeRegistry
{
public:
  TXMLObjectTypeRegistry() = delete;

  static void RegisterXMLObjectClass(const TXMLObjectClass& AClass);
  static void GetClassList(Platform::TStringList& AList);
  static const TClassMeta* GetClass(const std::string& AName);
};

class KAVLO_API TXMLObjectDesignService
{
public:
  TXMLObjectDesignService() = delete;

  static IZBXMLObjectListPtr GetXMLObjectList(const std::string& ATypes);
};

// Registers the two services as singletons and TZBXMLObject for serialization.
KAVLO_API void RegisterXMLObjectServices();
// Registers TZBXMLObject with the type registry.
KAVLO_API void RegisterXMLObjectTypes();

} // namespace Kavlo
