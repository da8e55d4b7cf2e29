/*
 * Supplies the value names of five enumerations and the display name of a variable type. Each
 * EnumMetaOf specialisation builds its table on the first call and returns a reference to that
 * same table from then on. The names stand in the order of the enumerators in the header, so a
 * change to one list has to be made in the other too.
 */
#include "Core/Kavlo.Core.Types.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TVariableType>()
{
  static const TEnumMeta meta{
    "TVariableType", {"btVariant", "btString", "btInteger", "btDouble", "btDateTime", "btBoolean", "btPassword"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TVariableScope>()
{
  static const TEnumMeta meta{"TVariableScope",
                              {"vtLocal", "vtParameters", "vtProject", "vtSystem", "vtEnvironment", "vtInvalid"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TExportFormat>()
{
  static const TEnumMeta meta{"TExportFormat", {"efXML", "efHTML", "efText"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TLogExportHtmlTheme>()
{
  static const TEnumMeta meta{"TLogExportHtmlTheme", {"Dark", "Light", "Unset"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TLogExportHTMLStyle>()
{
  static const TEnumMeta meta{"TLogExportHTMLStyle", {"Flat", "Tree", "Custom"}};
  return meta;
}

std::string VariableTypeName(TVariableType type)
{
  static constexpr const char* names[] = {"Variant", "String", "Integer", "Double", "DateTime", "Boolean", "Password"};
  const auto index = static_cast<std::size_t>(type);
  // The seven names have indexes 0 to 6, so a value of 7 raises here and doesn't read past the
  // table.
  if (index >= std::size(names))
    throw Exception("Invalid Variable Type");
  return names[index];
}

} // namespace Kavlo
