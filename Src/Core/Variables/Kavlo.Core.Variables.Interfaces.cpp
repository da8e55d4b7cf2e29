/*
 * Supplies the enum metadata with the text names of TVariableScope, built on the first call and
 * shared by reference afterwards.
 */
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TVariableScope>()
{
  static const TEnumMeta meta{"TVariableScope",
                              {"vtLocal", "vtParameters", "vtProject", "vtSystem", "vtEnvironment", "vtInvalid"}};
  return meta;
}

} // namespace Kavlo
