// A description format of an action definition rendered against a store:
// whatever the format, rendering ends, the encrypted value has no effect on
// the text, and no CR LF is left.
#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

namespace {

Kavlo::IPropertyStorePtr StoreWithSecret(const char* secret)
{
  using namespace Kavlo;
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  builder->AddProperty("Flag", TPropertyValueType::pvBoolean, Platform::Variant("true"));
  builder->AddProperty("Text", TPropertyValueType::pvString, Platform::Variant("text"));
  builder->AddProperty("Count", TPropertyValueType::pvInteger, Platform::Variant("3"));
  builder->AddProperty("Secret", TPropertyValueType::pvString, Platform::Variant(secret))->SetEncrypted(true);
  return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const Kavlo::IPropertyStorePtr one = StoreWithSecret("first secret");
  static const Kavlo::IPropertyStorePtr other = StoreWithSecret("other secret");
  const std::string format(Kavlo::Fuzzing::TextOf(data, size));
  const std::string text = Kavlo::FormatUserActionDescription(format, "Act", *one);
  Kavlo::Fuzzing::Check(text == Kavlo::FormatUserActionDescription(format, "Act", *other),
                        "the encrypted value changes the description", format);
  Kavlo::Fuzzing::Check(text.find("\r\n") == std::string::npos, "a line break is left", format);
  return 0;
}
