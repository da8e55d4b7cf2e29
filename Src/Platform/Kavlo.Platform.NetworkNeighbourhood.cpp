/*
 * Keeps one network neighbourhood for the process behind a mutex, with a default that finds
 * nothing.
 */
#include "Platform/Kavlo.Platform.NetworkNeighbourhood.h"

#include <mutex>

namespace Kavlo::Platform {

namespace {

// A Linux machine has no Windows network neighbourhood: nothing to enumerate
// and no server-information facility.
class TNoNetworkNeighbourhood : public INetworkNeighbourhood
{
public:
  std::unique_ptr<INetworkEnumeration> Open(std::uint32_t, std::uint32_t, std::uint32_t,
                                            const TNetResourceRecord*) override
  {
    return nullptr;
  }
  std::optional<std::uint32_t> GetServerInfo(const std::string&, TServerInfoRecord&) override { return std::nullopt; }
};

// Guards the pointer Current only; calls on the object itself run outside it.
std::mutex Lock;
INetworkNeighbourhoodPtr Current;

} // namespace

INetworkNeighbourhoodPtr NetworkNeighbourhood()
{
  std::lock_guard guard(Lock);
  // Also true after SetNetworkNeighbourhood was given null, so the default returns on the next
  // request.
  if (!Current)
    Current = std::make_shared<TNoNetworkNeighbourhood>();
  return Current;
}

void SetNetworkNeighbourhood(INetworkNeighbourhoodPtr value)
{
  std::lock_guard guard(Lock);
  Current = std::move(value);
}

} // namespace Kavlo::Platform
