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

// Computes a function member's value from the value of the descriptor it is
// a member of and the parameters the engine gave it.
using TDescriptorFunction =
  std::function<TDescriptorValue(const TDescriptorValue& parentValue, const std::vector<std::string>& parameters)>;

// A member computed from parameters, lazily: its value is computed whenever
// it is asked for, from its parent's value at that moment (no parent: an
// empty value). While that value is a text, the function offers the text
// members (Length, ToUpper, ToLower, Trim, TrimLeft, TrimRight, SubString),
// each computed from this function's value when asked for. A chain of such
// members (‹S.Trim.ToUpper.Length›) is evaluated link after link, in time and
// stack that do not grow with its length.
class TFunctionDescriptor final : public TBaseDescriptor, public IFunctionDescriptor
{
public:
  TFunctionDescriptor(IDescriptorPtr parent, std::string returnTypeName, TDescriptorFunction function);
  ~TFunctionDescriptor() override;

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  void SetParameters(const std::vector<std::string>& parameters) override;

private:
  // The parent when it is itself a function: the link below in a chain.
  TFunctionDescriptor* ParentFunction() const;
  bool OffersTextMembers();

  IDescriptorPtr FParent;
  std::string FReturnTypeName;
  TDescriptorFunction FFunction;
  std::vector<std::string> FParameters;
};

} // namespace Kavlo
