#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stacks and queues: named project objects holding a list of texts.
namespace Kavlo {

class IInterfacedStringList;
using IInterfacedStringListPtr = std::shared_ptr<IInterfacedStringList>;

// The category of stacks and queues among the project objects.
inline constexpr const char* ListObjectCategory = "ListObject";

enum class TZBListType : std::uint8_t { ltQueue, ltStack };

template <>
const TEnumMeta& EnumMetaOf<TZBListType>();

// A stack or queue. Both take items from the front (index 0); a queue
// pushes at the end, a stack at the front.
class KAVLO_API IZBList : public virtual IProjectObject
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{5E0C2A71-3B64-4C1E-9F0B-8E7A1D2C4B90}");

  virtual std::string TypeName() = 0;
  virtual std::string GetCategory() = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& Value) = 0;
  virtual void ClearList() = 0;
  virtual int GetCount() = 0;
  virtual TZBListType GetListType() = 0;
  virtual void SetListType(TZBListType Value) = 0;
  // Every line of the text, empty ones included.
  virtual void AddListItems(const std::string& Text) = 0;
  // An empty item is ignored.
  virtual void Push(const std::string& Item) = 0;
  // Every line that is neither empty nor CR LF, in order.
  virtual void Push(const Platform::TStringList& Items) = 0;
  // The front item, removed; waits up to WaitTime seconds for one. Raises
  // "No items in the list." (with the time-out when WaitTime > 0) when none came.
  virtual std::string Pop(std::int32_t WaitTime) = 0;
  // Raises "No items in the list" on an empty list.
  virtual std::string Peek() = 0;
  // An empty item is ignored; an index outside 0 to count raises.
  virtual void Insert(const std::string& Item, int Index) = 0;
  // A copy of the items, front first.
  virtual IInterfacedStringListPtr GetListItems() = 0;
  virtual bool IsEmpty() = 0;
  // Waits at most that long for the list to hold an item; true when it does.
  virtual bool WaitForItem(std::chrono::milliseconds timeout) = 0;
};

using IZBListPtr = std::shared_ptr<IZBList>;

// The list object every define action owns, persisted as "list" with its
// name and type (never its items).
//
// Lock: FLock guards the items, the name and the type; a leaf lock. Waiters
// for an item sleep on FItemAdded under it.
class KAVLO_API TZBListObject : public TSerializableObject, public virtual IZBList
{
public:
  static const TClassMeta& ClassMeta();
  // The type name by which the registry and the design service tell list
  // classes apart.
  static std::string ClassTypeName() { return "BaseList"; }
  // Registers the class with the serializer and the list type registry.
  static void RegisterTypes();

  // IProjectObject
  std::string Get_Category() override;
  std::string Get_Name() override;
  void Set_Name(const std::string& Value) override;
  void Reset() override;

  // IZBList
  std::string TypeName() override;
  std::string GetCategory() override;
  std::string GetName() override;
  void SetName(const std::string& Value) override;
  void ClearList() override;
  int GetCount() override;
  TZBListType GetListType() override;
  void SetListType(TZBListType Value) override;
  void AddListItems(const std::string& Text) override;
  void Push(const std::string& Item) override;
  void Push(const Platform::TStringList& Items) override;
  std::string Pop(std::int32_t WaitTime) override;
  std::string Peek() override;
  void Insert(const std::string& Item, int Index) override;
  IInterfacedStringListPtr GetListItems() override;
  bool IsEmpty() override;
  bool WaitForItem(std::chrono::milliseconds timeout) override;

private:
  // Adds one item where the list type puts it; FLock held.
  void AddUnlocked(const std::string& item);

  std::mutex FLock;
  std::condition_variable FItemAdded;
  std::string FName;
  Platform::TStringList FList;
  TZBListType FListType = TZBListType::ltQueue;
};

// A list class as the list-type registry keeps it.
struct KAVLO_API TZBListClass
{
  const TClassMeta* Meta = nullptr;
  std::string TypeName;
};

template <class T>
TZBListClass ListClassOf()
{
  return {&T::ClassMeta(), T::ClassTypeName()};
}

// The stacks and queues a designer is given, in the project's order.
class KAVLO_API IZBListList : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  virtual IZBListPtr GetList(int Index) = 0;
  // The first list of that name without regard to case; nullptr when none.
  virtual IZBListPtr FindListByName(const std::string& Name) = 0;
};

using IZBListListPtr = std::shared_ptr<IZBListList>;

// How the design service fills a list of lists.
class KAVLO_API IZBListListPrivate : public virtual IInterface
{
public:
  virtual void AddList(const IZBListPtr& List) = 0;
};

// Lists in the order they were added.
class KAVLO_API TZBListList : public TWeakReferencedObject, public IZBListList, public IZBListListPrivate
{
public:
  void AddList(const IZBListPtr& List) override;
  int GetCount() override;
  // Raises the list's index error outside 0 to count - 1.
  IZBListPtr GetList(int Index) override;
  IZBListPtr FindListByName(const std::string& Name) override;

private:
  std::vector<IZBListPtr> FList;
};

// The list classes by type name: the engine's own and those of module
// packages.
class KAVLO_API IZBListTypeRegistry : public virtual IInterface
{
public:
  // A type name registered already keeps its first class.
  virtual void RegisterListClass(const TZBListClass& AClass) = 0;
  // Replaces the list's items by the type names in registration order.
  virtual void GetListClassNames(Platform::TStringList& AList) = 0;
  // The class of exactly that type name; Meta is nullptr when none.
  virtual TZBListClass FindListClass(const std::string& ATypeName) = 0;
};

using IZBListTypeRegistryPtr = std::shared_ptr<IZBListTypeRegistry>;

// Lock: FLock guards the classes; a leaf lock.
class KAVLO_API TZBListTypeRegistry : public TWeakReferencedObject, public IZBListTypeRegistry
{
public:
  void RegisterListClass(const TZBListClass& AClass) override;
  void GetListClassNames(Platform::TStringList& AList) override;
  TZBListClass FindListClass(const std::string& ATypeName) override;

private:
  std::mutex FLock;
  std::vector<TZBListClass> FClasses;
};

// Lists the stacks and queues of the project a designer has open.
class KAVLO_API IZBListDesignServices : public virtual IInterface
{
public:
  // The lists of the project open in the designer, all of them or those
  // whose type name is among the comma text; empty without a designer.
  virtual IZBListListPtr GetLists(const std::string& TypeNames) = 0;
};

using IZBListDesignServicesPtr = std::shared_ptr<IZBListDesignServices>;

// Asks the installed project-object design service; no state of its own.
class KAVLO_API TZBListDesignServices : public TWeakReferencedObject, public IZBListDesignServices
{
public:
  IZBListListPtr GetLists(const std::string& TypeNames) override;
};

// The process-wide instances, made on first use.
KAVLO_API IZBListTypeRegistryPtr ZBListTypeRegistry();
KAVLO_API IZBListDesignServicesPtr ZBListDesignServices();

} // namespace Kavlo
