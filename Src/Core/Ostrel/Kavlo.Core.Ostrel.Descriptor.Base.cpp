#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <typeinfo>

namespace Kavlo {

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
{
}

std::string TFunctionDescriptor::GetObjectTypeName()
{
  return FReturnTypeName;
}

std::vector<std::string> TFunctionDescriptor::GetMemberNames()
{
  return TextFunctionResultMemberNames();
}

bool TFunctionDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  if (!Platform::VarIsStr(GetValue()))
    return false;
  descriptor = NewTextFunctionResultMember(Self(), name);
  return descriptor != nullptr;
}

TDescriptorValue TFunctionDescriptor::GetValue()
{
  return FFunction(FParent, FParameters);
}

void TFunctionDescriptor::SetParameters(const std::vector<std::string>& parameters)
{
  FParameters = parameters;
}

} // namespace Kavlo
