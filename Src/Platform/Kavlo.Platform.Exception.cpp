#include "Platform/Kavlo.Platform.Exception.h"

#include "Platform/Kavlo.Platform.Interface.h"

#include <typeinfo>

namespace Kavlo {

std::string Exception::ClassName() const
{
  return Platform::TypeShortName(typeid(*this));
}

} // namespace Kavlo
