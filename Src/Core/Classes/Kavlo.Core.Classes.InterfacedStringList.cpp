/*
 * Passes the calls of the interface on to one string list, FList, which holds the texts together
 * with the interfaces attached to them. The class adds little of its own: a range check before
 * deleting and removal by object.
 */
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"

namespace Kavlo {

int TBaseInterfacedStringList::GetCount()
{
  return FList.Count();
}

IInterfacePtr TBaseInterfacedStringList::GetObject(int index)
{
  return FList.Objects(index);
}

void TBaseInterfacedStringList::SetObject(int index, IInterfacePtr object)
{
  FList.SetObject(index, std::move(object));
}

std::string TBaseInterfacedStringList::GetString(int index)
{
  return FList.Strings(index);
}

void TBaseInterfacedStringList::SetString(int index, const std::string& text)
{
  FList.SetString(index, text);
}

TDuplicates TBaseInterfacedStringList::GetDuplicates()
{
  return FList.Duplicates();
}

void TBaseInterfacedStringList::SetDuplicates(TDuplicates duplicates)
{
  FList.SetDuplicates(duplicates);
}

std::string TBaseInterfacedStringList::GetText()
{
  return FList.Text();
}

void TBaseInterfacedStringList::SetText(const std::string& text)
{
  FList.SetText(text);
}

int TBaseInterfacedStringList::Add(const std::string& text)
{
  return FList.Add(text);
}

int TBaseInterfacedStringList::AddObject(const std::string& text, IInterfacePtr object)
{
  // The pointer is moved to spare a reference count round trip, so object must not be read after
  // this line.
  return FList.AddObject(text, std::move(object));
}

void TBaseInterfacedStringList::Clear()
{
  FList.Clear();
}

void TBaseInterfacedStringList::Delete(int index)
{
  // This is the one index check made in this class; the other indexed calls pass their index to
  // FList as given.
  if (index >= 0 && index < FList.Count())
    FList.Delete(index);
}

void TBaseInterfacedStringList::Remove(const IInterfacePtr& object)
{
  const int index = FList.IndexOfObject(object.get());
  // A negative index means that no item carries the object. With objects x, y, x on three items,
  // removing y finds index 1 and leaves the two items that carry x.
  if (index >= 0)
    FList.Delete(index);
}

void TBaseInterfacedStringList::Exchange(int index1, int index2)
{
  FList.Exchange(index1, index2);
}

bool TBaseInterfacedStringList::Find(const std::string& text, int& index)
{
  // The caller's own variable is passed by reference, so a position that FList writes reaches the
  // caller directly.
  return FList.Find(text, index);
}

int TBaseInterfacedStringList::IndexOf(const std::string& text)
{
  return FList.IndexOf(text);
}

int TBaseInterfacedStringList::IndexOfName(const std::string& name)
{
  return FList.IndexOfName(name);
}

int TBaseInterfacedStringList::IndexOfObject(const IInterfacePtr& object)
{
  return FList.IndexOfObject(object.get());
}

void TBaseInterfacedStringList::Insert(int index, const std::string& text)
{
  FList.Insert(index, text);
}

void TBaseInterfacedStringList::InsertObject(int index, const std::string& text, IInterfacePtr object)
{
  FList.InsertObject(index, text, std::move(object));
}

void TBaseInterfacedStringList::Move(int currentIndex, int newIndex)
{
  FList.Move(currentIndex, newIndex);
}

void TBaseInterfacedStringList::Sort()
{
  FList.Sort();
}

} // namespace Kavlo
