#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"

namespace Kavlo {

// Stands in, while a project is read, for the classes of packages this
// process never loaded, actions and property sets. An element of an
// unregistered class is read into an unbound script-based action, kept when
// it read an action type ID; one named "propertyset." and more is read into
// an unbound package-defined property set, kept with a warning. Either
// writes its values back unchanged under the class name it was read under
// and binds to its definition once its package is loaded. Stateless.
class TUserActionStandIns final : public IClassStandIns
{
public:
  ISerializablePtr Create(const std::string& serializeName) override;
  bool Keeps(ISerializable& object) override;
  std::string KeptWarning(ISerializable& object) override;

  // Installs the stand-ins with the serialization registry.
  static void Install();
};

} // namespace Kavlo
