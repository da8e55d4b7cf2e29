#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"

#include "Core/Kavlo.Core.ProjectRunnerMessageServiceImpl.h"

namespace Kavlo {

IProjectRunnerMessageServicePtr ProjectRunnerMessageService()
{
  static const IProjectRunnerMessageServicePtr service = std::make_shared<TProjectMessageService>();
  return service;
}

} // namespace Kavlo
