#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <string>

namespace Kavlo {

// An object that owns named sub-objects; scripts reach each one as a member
// of the owner under the sub-object's name.
class IComponentOwner : public virtual IInterface
{
public:
  virtual int GetComponentCount() = 0;
  virtual std::string GetComponentName(int index) = 0;
  virtual IInterfacePtr GetComponent(int index) = 0;
};

} // namespace Kavlo
