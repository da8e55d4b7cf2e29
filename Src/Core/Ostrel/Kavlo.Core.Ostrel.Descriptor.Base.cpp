#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <typeinfo>

namespace Kavlo {

namespace {

// The descriptor as a function descriptor, or nullptr: told by its exact
// class, which no class derives from, as most descriptors asked are of
// another class, and a dynamic cast that fails walks the whole hierarchy.
TFunctionDescriptor* AsFunction(IDescriptor* descriptor)
{
  if (!descriptor || typeid(*descriptor) != typeid(TFunctionDescriptor))
    return nullptr;
  return static_cast<TFunctionDescriptor*>(dynamic_cast<void*>(descriptor));
}

} // namespace

std::string TBaseDescriptor::GetDescription()
{
  return {};
}

std::string TBaseDescriptor::GetReturnTypeName()
{
  return GetObjectTypeName();
}

bool TBaseDescriptor::HasMember(const std::string& name)
{
  const std::vector<std::string> names = GetMemberNames();
  return std::ranges::any_of(names, [&](const std::string& member) { return Platform::SameName(member, name); });
}

std::string TBaseDescriptor::ToString()
{
  const TDescriptorValue value = GetValue();
  if (value.IsEmpty())
    return "Empty " + Platform::TypeShortName(typeid(*this)) + " descriptor";
  return Platform::VarToStr(value);
}

TFunctionDescriptor::TFunctionDescriptor(IDescriptorPtr parent, std::string returnTypeName,
                                         TDescriptorFunction function)
  : FParent(std::move(parent)), FReturnTypeName(std::move(returnTypeName)), FFunction(std::move(function))
{}

TFunctionDescriptor::~TFunctionDescriptor()
{
  // Releases the links below that nothing else holds one after the other,
  // not each from inside the destructor of the one above.
  IDescriptorPtr below = std::move(FParent);
  while (below.use_count() == 1) {
    TFunctionDescriptor* const link = AsFunction(below.get());
    if (!link)
      break;
    below = std::move(link->FParent);
  }
}

TFunctionDescriptor* TFunctionDescriptor::ParentFunction() const
{
  return AsFunction(FParent.get());
}

std::string TFunctionDescriptor::GetObjectTypeName()
{
  return FReturnTypeName;
}

std::vector<std::string> TFunctionDescriptor::GetMemberNames()
{
  return TextFunctionResultMemberNames();
}

bool TFunctionDescriptor::OffersTextMembers()
{
  // A function result has members only while its value is a text, and the
  // text functions that are its members give a text for a text: along a
  // chain only the first function's value must be computed to tell.
  if (ParentFunction())
    return FReturnTypeName == "string";
  return Platform::VarIsStr(GetValue());
}

bool TFunctionDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  if (!OffersTextMembers())
    return false;
  descriptor = NewTextFunctionResultMember(Self(), name);
  return descriptor != nullptr;
}

TDescriptorValue TFunctionDescriptor::GetValue()
{
  // The links above the first function of a chain, evaluated after it from
  // the bottom up.
  std::vector<TFunctionDescriptor*> above;
  TFunctionDescriptor* first = this;
  while (TFunctionDescriptor* const below = first->ParentFunction()) {
    above.push_back(first);
    first = below;
  }
  TDescriptorValue value =
    first->FFunction(first->FParent ? first->FParent->GetValue() : TDescriptorValue(), first->FParameters);
  for (auto link = above.rbegin(); link != above.rend(); ++link)
    value = (*link)->FFunction(value, (*link)->FParameters);
  return value;
}

void TFunctionDescriptor::SetParameters(const std::vector<std::string>& parameters)
{
  FParameters = parameters;
}

} // namespace Kavlo
