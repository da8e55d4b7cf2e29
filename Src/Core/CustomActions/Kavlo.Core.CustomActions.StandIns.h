#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"

namespace Kavlo {

// Stands in, while a project is read, for the action classes of packages
// this process never loaded: an element of an unregistered class is read
// into an unbound script-based action, kept when it read an action type ID,
// so its values are written back unchanged under the class name it was read
// under and its definition is bound once its package is loaded. Stateless.
class TUserActionStandIns final : public IClassStandIns
{
public:
  ISerializablePtr Create(const std::string& serializeName) override;
  bool Keeps(ISerializable& object) override;

  // Installs the stand-ins with the serialization registry.
  static void Install();
};

} // namespace Kavlo
