#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"

#include <functional>

namespace Kavlo {

// Base of every descriptor: a descriptor names its type, lists its members
// and hands them out by name; its text is the text of its value.
class TBaseDescriptor : public TWeakReferencedObject, public virtual IDescriptor
{
public:
  std::string GetObjectTypeName() override = 0;
  std::vector<std::string> GetMemberNames() override = 0;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override = 0;
  TDescriptorValue GetValue() override = 0;
  std::string GetDescription() override;
  // The object type name.
  std::string GetReturnTypeName() override;
  // Whether GetMemberNames lists the name, without regard to case.
  bool HasMember(const std::string& name) override;
  // The text of the value; "Empty <class name> descriptor" for no value.
  std::string ToString() override;

protected:
  // This descriptor, sharing its ownership.
  IDescriptorPtr Self() { return IDescriptorPtr(weak_from_this().lock(), this); }
};

// Computes a function member's value from the descriptor it is a member of
// and the parameters the engine gave it.
using TDescriptorFunction =
  std::function<TDescriptorValue(const IDescriptorPtr& parent, const std::vector<std::string>& parameters)>;

// A member computed from parameters, lazily: its value is computed whenever
// it is asked for, from its parent's value at that moment. While that value
// is a text, the function offers the text members (Length, ToUpper, ToLower,
// Trim, TrimLeft, TrimRight, SubString), each computed from this function's
// value when asked for.
class TFunctionDescriptor : public TBaseDescriptor, public IFunctionDescriptor
{
public:
  TFunctionDescriptor(IDescriptorPtr parent, std::string returnTypeName, TDescriptorFunction function);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  void SetParameters(const std::vector<std::string>& parameters) override;

private:
  IDescriptorPtr FParent;
  std::string FReturnTypeName;
  TDescriptorFunction FFunction;
  std::vector<std::string> FParameters;
};

} // namespace Kavlo
