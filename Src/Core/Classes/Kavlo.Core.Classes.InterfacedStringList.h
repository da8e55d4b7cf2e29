/*
 * Gives a platform string list an interface, so that it can be shared by reference like other
 * objects. Callers work through IInterfacedStringList, and TBaseInterfacedStringList answers from
 * its single member, FList. Whether look-ups use hash tables is decided once, by the constructor
 * argument, and TInterfacedStringList fixes that choice.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <string>

namespace Kavlo {

using Platform::TDuplicates;

// A string list whose items may each carry an interface, kept alive by the list.
class KAVLO_API IInterfacedStringList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{754CC9FF-6781-4C31-8498-F68D53000BC2}");

  virtual int GetCount() = 0;
  // The caller gets an owning pointer, so an object fetched here stays alive even if its item is
  // deleted meanwhile.
  virtual IInterfacePtr GetObject(int index) = 0;
  virtual void SetObject(int index, IInterfacePtr object) = 0;
  virtual std::string GetString(int index) = 0;
  virtual void SetString(int index, const std::string& text) = 0;
  virtual TDuplicates GetDuplicates() = 0;
  virtual void SetDuplicates(TDuplicates duplicates) = 0;
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual int Add(const std::string& text) = 0;
  // The pointer comes by value, here as in SetObject and InsertObject, so a caller that is done
  // with its reference can move it in.
  virtual int AddObject(const std::string& text, IInterfacePtr object) = 0;
  virtual void Clear() = 0;
  // In TBaseInterfacedStringList an index below 0, or equal to the count or above, leaves the list
  // unchanged.
  virtual void Delete(int index) = 0;
  // Matches by object, not by text, and deletes at most one item per call; an object attached to
  // two items needs two calls.
  virtual void Remove(const IInterfacePtr& object) = 0;
  virtual void Exchange(int index1, int index2) = 0;
  // The answer has two parts: the return value, and a position handed back through index.
  virtual bool Find(const std::string& text, int& index) = 0;
  virtual int IndexOf(const std::string& text) = 0;
  virtual int IndexOfName(const std::string& name) = 0;
  virtual int IndexOfObject(const IInterfacePtr& object) = 0;
  virtual void Insert(int index, const std::string& text) = 0;
  virtual void InsertObject(int index, const std::string& text, IInterfacePtr object) = 0;
  virtual void Move(int currentIndex, int newIndex) = 0;
  virtual void Sort() = 0;
};

// The list over a string list; not thread-safe, owned by whoever holds it.
class KAVLO_API TBaseInterfacedStringList : public TWeakReferencedObject, public IInterfacedStringList
{
public:
  // hashed: IndexOf and IndexOfName answer from hash tables.
  explicit TBaseInterfacedStringList(bool hashed) : FList(hashed) {}

  int GetCount() override;
  IInterfacePtr GetObject(int index) override;
  void SetObject(int index, IInterfacePtr object) override;
  std::string GetString(int index) override;
  void SetString(int index, const std::string& text) override;
  TDuplicates GetDuplicates() override;
  void SetDuplicates(TDuplicates duplicates) override;
  std::string GetText() override;
  void SetText(const std::string& text) override;
  int Add(const std::string& text) override;
  int AddObject(const std::string& text, IInterfacePtr object) override;
  void Clear() override;
  void Delete(int index) override;
  void Remove(const IInterfacePtr& object) override;
  void Exchange(int index1, int index2) override;
  bool Find(const std::string& text, int& index) override;
  int IndexOf(const std::string& text) override;
  int IndexOfName(const std::string& name) override;
  int IndexOfObject(const IInterfacePtr& object) override;
  void Insert(int index, const std::string& text) override;
  void InsertObject(int index, const std::string& text, IInterfacePtr object) override;
  void Move(int currentIndex, int newIndex) override;
  void Sort() override;

private:
  // The whole state of the list. Destroying it drops the references to the attached objects.
  Platform::TStringList FList;
};

// The plain list, without hash tables.
class KAVLO_API TInterfacedStringList : public TBaseInterfacedStringList
{
public:
  TInterfacedStringList() : TBaseInterfacedStringList(false) {}
};

} // namespace Kavlo
