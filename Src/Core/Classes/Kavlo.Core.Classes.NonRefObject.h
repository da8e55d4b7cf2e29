#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>

namespace Kavlo {

// An object that answers interface queries while its owner manages its
// lifetime: the references it hands out own nothing.
class TNonReferenceCountedObject : public virtual IInterface
{
public:
  template <class I>
  std::shared_ptr<I> AsInterface()
  {
    return std::shared_ptr<I>(std::shared_ptr<void>(), dynamic_cast<I*>(this));
  }
};

} // namespace Kavlo
