#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"

#include <memory>
#include <string>

namespace Kavlo {

using Platform::HRESULT;

// An object a run defines in a project under a name and a category (file
// sets, property sets, lists...); custom actions reach it through COM.
class IProjectObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3908EEEB-4859-4FFF-BB1E-0684CCD6B356}");

  virtual HRESULT Get_Category(std::string& value) = 0;
  virtual HRESULT Get_Name(std::string& value) = 0;
  virtual HRESULT Set_Name(const std::string& value) = 0;
  // Returns the object to its initial state.
  virtual HRESULT Reset() = 0;
};

using IProjectObjectPtr = std::shared_ptr<IProjectObject>;

} // namespace Kavlo
