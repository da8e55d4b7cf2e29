#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

class ITextDescriptor : public virtual IDescriptor
{
public:
  virtual std::string TextValue() = 0;
  virtual void SetTextValue(const std::string& value) = 0;
};

// A text, with the members Length (its length in characters, at once) and
// the functions ToUpper, ToLower (ASCII letters only), Trim, TrimLeft,
// TrimRight (characters up to the space), SubString(start, count) (1-based
// characters), Contains(text) (case-sensitive) and the unlisted dummy(text).
class TTextDescriptor : public TBaseDescriptor, public ITextDescriptor
{
public:
  explicit TTextDescriptor(std::string value);

  static IDescriptorPtr Create(std::string value);
  static bool TryGetValue(const IDescriptorPtr& descriptor, std::string& value);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  std::string ToString() override;
  std::string TextValue() override;
  void SetTextValue(const std::string& value) override;

private:
  std::string FValue;
};

// The members a function result offers while its value is a text.
std::vector<std::string> TextFunctionResultMemberNames();
// The member of that name of a function result: the text functions applied
// to the result's value when they are evaluated, and its Length, likewise
// computed when evaluated; nullptr for any other name.
IDescriptorPtr NewTextFunctionResultMember(const IDescriptorPtr& parent, const std::string& name);

} // namespace Kavlo
