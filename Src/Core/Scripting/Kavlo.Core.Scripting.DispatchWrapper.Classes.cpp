/*
 * Makes string lists usable from scripts. A wrapper object shares ownership of a list and forwards
 * named methods and properties to it, while accessor classes serve the properties that take a
 * position or a name. RegisterWrappers ties these together: it supplies a factory that wraps an
 * existing list, attaches the accessors to the wrapper's class metadata, and registers the class
 * names by which a script constructs a new list.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Classes.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

namespace {

// Turns a script string into the single char the list wants. The size counts bytes, so an empty
// string is refused and so is a character encoded in several bytes; what names the property in the
// message.
char CharOf(const std::string& value, const char* what)
{
  if (value.size() != 1)
    throw Exception(std::string(what) + " must be one character, not \"" + value + "\"");
  return value[0];
}

// The reference form of dynamic_cast raises std::bad_cast when the instance is not a
// TStrings_Wrapper, so the accessors never work on a foreign object.
Platform::TStringList& ListOf(IInterface& instance)
{
  return dynamic_cast<TStrings_Wrapper&>(instance).Strings();
}

// Strings(index): the line at the index; the default member.
class TTStringsPropertyAccessor : public TIndexedPropertyAccessor
{
public:
  void SetValue(IInterface& instance, const Variant& index, const Variant& value) const override
  {
    ListOf(instance).SetString(index.AsInteger(), value.AsString());
  }
  Variant GetValue(IInterface& instance, const Variant& index) const override
  {
    return Variant(ListOf(instance).Strings(index.AsInteger()));
  }
  bool IsDefault() const override { return true; }
};

// Values(name): the value of the name=value line of that name.
class TTValuesPropertyAccessor : public TIndexedPropertyAccessor
{
public:
  void SetValue(IInterface& instance, const Variant& index, const Variant& value) const override
  {
    // The index is a name here, hence AsString where the accessors that go by position use
    // AsInteger.
    ListOf(instance).SetValue(index.AsString(), value.AsString());
  }
  Variant GetValue(IInterface& instance, const Variant& index) const override
  {
    return Variant(ListOf(instance).Values(index.AsString()));
  }
};

// ValueFromIndex(index): the value part of the line at the index.
class TTValueFromIndexPropertyAccessor : public TIndexedPropertyAccessor
{
public:
  void SetValue(IInterface& instance, const Variant& index, const Variant& value) const override
  {
    ListOf(instance).SetValueFromIndex(index.AsInteger(), value.AsString());
  }
  Variant GetValue(IInterface& instance, const Variant& index) const override
  {
    return Variant(ListOf(instance).ValueFromIndex(index.AsInteger()));
  }
};

// Names(index): the name part of the line at the index; read only.
class TNamesPropertyAccessor : public TIndexedPropertyAccessor
{
public:
  // An assignment that gets this far is dropped without an error; CanSet is what tells callers
  // that the property is read only.
  void SetValue(IInterface&, const Variant&, const Variant&) const override {}
  Variant GetValue(IInterface& instance, const Variant& index) const override
  {
    return Variant(ListOf(instance).Names(index.AsInteger()));
  }
  bool CanSet() const override { return false; }
};

// A class name scripts construct a string list by (TStringList, TStrings):
// its constructor Create answers a new, empty list object. Never made
// itself; each name is its own type, as the class registry wants.
template <int Name>
struct TStringListClassName
{
  TStringListClassName() = delete;
};

// The static exists once per value of Name, so the text passed on the first call is the one that
// stays. A further class name therefore needs a number of its own, as 0 is used for TStringList
// and 1 for TStrings.
template <int Name>
const TClassMeta& StringListClass(const char* name)
{
  static const TClassMeta& meta = TClassBuilder<TStringListClassName<Name>>(name, nullptr)
                                    .Factory([] { return IInterfacePtr(std::make_shared<TStrings_Wrapper>()); })
                                    .Constructor("Create")
                                    .Register();
  return meta;
}

} // namespace

TStrings_Wrapper::TStrings_Wrapper() : TStrings_Wrapper(std::make_shared<Platform::TStringList>()) {}

// Shares the list instead of copying it, so changes made by a script show to its other holders.
// The pointer must not be null, since the methods dereference it directly.
TStrings_Wrapper::TStrings_Wrapper(std::shared_ptr<Platform::TStringList> strings)
  : TBaseWrapper(
      ClassMeta(),
      TMemberListFilter{{TMemberVisibility::mvPublic}, {TMemberVisibility::mvPublic, TMemberVisibility::mvPublished}}),
    FStrings(std::move(strings))
{}

// Built once, on the first call, and the same object afterwards, which matters because the
// dispatch tables find a class by the address of its metadata. A method added to the C++ class
// also needs an entry here before this metadata offers it to scripts.
const TClassMeta& TStrings_Wrapper::ClassMeta()
{
  using T = TStrings_Wrapper;
  static const TClassMeta& meta =
    TClassBuilder<T>("TStrings_Wrapper", nullptr)
      .ExposeMethods(TExposeRule{false, true, true, ""})
      .ExposeProperties(TExposeRule{false, true, true, ""})
      .Constructor("Create")
      .Method("Add", &T::Add)
      .Method("Clear", &T::Clear)
      .Method("Delete", &T::Delete)
      .Method("IndexOf", &T::IndexOf)
      .Method("IndexOfName", &T::IndexOfName)
      .Method("Insert", &T::Insert)
      .Property("Text", &T::GetText, &T::SetText)
      .Property("Count", &T::GetCount)
      .Property("Delimiter", &T::GetDelimiter, &T::SetDelimiter)
      .Property("DelimitedText", &T::GetDelimitedText, &T::SetDelimitedText)
      .Property("CommaText", &T::GetCommaText, &T::SetCommaText)
      .Property("LineBreak", &T::GetLineBreak, &T::SetLineBreak)
      .Property("QuoteChar", &T::GetQuoteChar, &T::SetQuoteChar)
      .Property("NameValueSeparator", &T::GetNameValueSeparator, &T::SetNameValueSeparator)
      .Register();
  return meta;
}

int TStrings_Wrapper::Add(const std::string& text)
{
  return FStrings->Add(text);
}

void TStrings_Wrapper::Clear()
{
  FStrings->Clear();
}

void TStrings_Wrapper::Delete(int index)
{
  FStrings->Delete(index);
}

int TStrings_Wrapper::IndexOf(const std::string& text)
{
  return FStrings->IndexOf(text);
}

int TStrings_Wrapper::IndexOfName(const std::string& name)
{
  return FStrings->IndexOfName(name);
}

void TStrings_Wrapper::Insert(int index, const std::string& text)
{
  FStrings->Insert(index, text);
}

std::string TStrings_Wrapper::GetText()
{
  return FStrings->Text();
}

void TStrings_Wrapper::SetText(const std::string& value)
{
  FStrings->SetText(value);
}

int TStrings_Wrapper::GetCount()
{
  return FStrings->Count();
}

// The list keeps a char, which goes out as a one-character string; the setter takes the same form
// back. QuoteChar and NameValueSeparator work alike.
std::string TStrings_Wrapper::GetDelimiter()
{
  return std::string(1, FStrings->Delimiter());
}

void TStrings_Wrapper::SetDelimiter(const std::string& value)
{
  // CharOf raises before the list is touched, so a bad value leaves the old delimiter in place:
  // "ab" has size 2 and gives the message Delimiter must be one character, not "ab".
  FStrings->SetDelimiter(CharOf(value, "Delimiter"));
}

std::string TStrings_Wrapper::GetDelimitedText()
{
  return FStrings->DelimitedText();
}

void TStrings_Wrapper::SetDelimitedText(const std::string& value)
{
  FStrings->SetDelimitedText(value);
}

std::string TStrings_Wrapper::GetCommaText()
{
  return FStrings->CommaText();
}

void TStrings_Wrapper::SetCommaText(const std::string& value)
{
  FStrings->SetCommaText(value);
}

std::string TStrings_Wrapper::GetLineBreak()
{
  return FStrings->LineBreak();
}

void TStrings_Wrapper::SetLineBreak(const std::string& value)
{
  FStrings->SetLineBreak(value);
}

std::string TStrings_Wrapper::GetQuoteChar()
{
  return std::string(1, FStrings->QuoteChar());
}

void TStrings_Wrapper::SetQuoteChar(const std::string& value)
{
  FStrings->SetQuoteChar(CharOf(value, "QuoteChar"));
}

std::string TStrings_Wrapper::GetNameValueSeparator()
{
  return std::string(1, FStrings->NameValueSeparator());
}

void TStrings_Wrapper::SetNameValueSeparator(const std::string& value)
{
  FStrings->SetNameValueSeparator(CharOf(value, "NameValueSeparator"));
}

void RegisterWrappers()
{
  // A wrapper factory for TStringList serves as the sign that registration has run.
  // TDispatchWrapperData::Cleanup empties that table, so the first call after it registers again.
  if (TDispatchWrapperData::GetWrapperFor(typeid(Platform::TStringList)))
    return;
  // The cast from void is right only because the factory is filed under typeid(TStringList): the
  // instance must point to exactly that type. The cast pointer shares ownership with the caller's.
  TDispatchWrapperRegistry::RegisterWrapper(typeid(Platform::TStringList), [](const std::shared_ptr<void>& instance) {
    return std::make_shared<TStrings_Wrapper>(std::static_pointer_cast<Platform::TStringList>(instance));
  });
  const TClassMeta& meta = TStrings_Wrapper::ClassMeta();
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(meta, "Strings",
                                                            std::make_shared<TTStringsPropertyAccessor>());
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(meta, "Values",
                                                            std::make_shared<TTValuesPropertyAccessor>());
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(meta, "Names", std::make_shared<TNamesPropertyAccessor>());
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(meta, "ValueFromIndex",
                                                            std::make_shared<TTValueFromIndexPropertyAccessor>());
  TDispatchWrapperRegistry::RegisterClass(meta);
  // Both names construct the same kind of object, a TStrings_Wrapper around a list of its own.
  TDispatchWrapperRegistry::RegisterClass(StringListClass<0>("TStringList"));
  TDispatchWrapperRegistry::RegisterClass(StringListClass<1>("TStrings"));
}

} // namespace Kavlo
