#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.DateTime.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Numeric.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <limits>

namespace Kavlo {

namespace {

using Platform::TDateTime;

// The part of the decoded value a member names, -1 for any other name.
int PartOf(const Platform::TDateTimeParts& parts, const std::string& name)
{
  const std::pair<const char*, int> members[] = {{"Day", parts.Day},       {"Month", parts.Month},
                                                 {"Year", parts.Year},     {"Hour", parts.Hour},
                                                 {"Minute", parts.Minute}, {"Second", parts.Second}};
  for (const auto& [member, value] : members)
    if (Platform::SameName(member, name))
      return value;
  return -1;
}

} // namespace

TDateTimeDescriptor::TDateTimeDescriptor(TDateTime value) : FValue(value) {}

IDescriptorPtr TDateTimeDescriptor::Create(TDateTime value)
{
  return std::make_shared<TDateTimeDescriptor>(value);
}

bool TDateTimeDescriptor::TryGetValue(const IDescriptorPtr& descriptor, TDateTime& value)
{
  const auto dateTime = std::dynamic_pointer_cast<IDateTimeDescriptor>(descriptor);
  value = dateTime ? dateTime->DateTimeValue() : std::numeric_limits<TDateTime>::lowest();
  return dateTime != nullptr;
}

std::string TDateTimeDescriptor::GetObjectTypeName()
{
  return "datetime";
}

std::vector<std::string> TDateTimeDescriptor::GetMemberNames()
{
  return {"Day", "Month", "Year", "Hour", "Minute", "Second", "ToUTC", "ToLocal", "Format"};
}

bool TDateTimeDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  if (const int part = PartOf(Platform::DecodeDateTime(FValue), name); part >= 0)
    descriptor = TNumericDescriptor::Create(std::int64_t{part});
  else if (Platform::SameName(name, "ToUTC"))
    descriptor = Create(Platform::LocalToUniversalTime(FValue));
  else if (Platform::SameName(name, "ToLocal"))
    descriptor = Create(Platform::UniversalToLocalTime(FValue));
  else if (Platform::SameName(name, "Format"))
    descriptor = std::make_shared<TFunctionDescriptor>(
      Self(), "string", [](const TDescriptorValue& value, const std::vector<std::string>& parameters) {
        const TDateTime date = value.AsDate();
        return TDescriptorValue(parameters.empty() ? Platform::DateTimeToStr(date)
                                                   : Platform::FormatDateTime(parameters[0], date));
      });
  return descriptor != nullptr;
}

TDescriptorValue TDateTimeDescriptor::GetValue()
{
  return TDescriptorValue::FromDate(FValue);
}

TDateTime TDateTimeDescriptor::DateTimeValue()
{
  return FValue;
}

} // namespace Kavlo
