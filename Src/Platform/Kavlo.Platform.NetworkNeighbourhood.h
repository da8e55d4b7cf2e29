#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo::Platform {

// Platform numbers of a network resource's scope, type, display type and usage.
namespace NetResource {
constexpr std::uint32_t ScopeConnected = 1;
constexpr std::uint32_t ScopeGlobalNet = 2;
constexpr std::uint32_t ScopeRemembered = 3;
constexpr std::uint32_t ScopeContext = 5;
constexpr std::uint32_t TypeAny = 0;
constexpr std::uint32_t TypeDisk = 1;
constexpr std::uint32_t TypePrint = 2;
constexpr std::uint32_t DisplayGeneric = 0;
constexpr std::uint32_t DisplayServer = 2;
constexpr std::uint32_t UsageConnectable = 1;
constexpr std::uint32_t UsageContainer = 2;
} // namespace NetResource

// Result codes of the enumeration and the server-information request.
constexpr std::uint32_t NetNoError = 0;
constexpr std::uint32_t NetErrorBadNetPath = 53;
constexpr std::uint32_t NetErrorNoMoreItems = 259;

// One network resource as the platform reports it.
struct KAVLO_API TNetResourceRecord
{
  std::uint32_t Scope = 0;
  std::uint32_t Type = 0;
  std::uint32_t DisplayType = 0;
  std::uint32_t Usage = 0;
  std::string LocalName;
  std::string RemoteName;
  std::string Comment;
  std::string Provider;
};

// A server's information record (the level that carries the version and type bits).
struct KAVLO_API TServerInfoRecord
{
  std::string Name;
  std::string Comment;
  std::uint32_t VerMajor = 0;
  std::uint32_t VerMinor = 0;
  std::uint32_t TypeBits = 0;
};

// One open enumeration of a level; closed when released.
class KAVLO_API INetworkEnumeration
{
public:
  // Any request size: as many entries as fit the batch buffer.
  static constexpr std::uint32_t AsManyAsFit = 0xFFFFFFFF;

  virtual ~INetworkEnumeration() = default;
  // Reads up to requested entries into entries (replaced); returns NetNoError,
  // NetErrorNoMoreItems or another platform error.
  virtual std::uint32_t Next(std::uint32_t requested, std::vector<TNetResourceRecord>& entries) = 0;
};

// The seam to the platform's network neighbourhood: level enumeration and
// server information. Linux has no such neighbourhood, so the default
// answers no enumeration and no server-information facility.
class KAVLO_API INetworkNeighbourhood
{
public:
  virtual ~INetworkNeighbourhood() = default;
  // An enumeration of the level below parent (the root when null); null when
  // it cannot be opened.
  virtual std::unique_ptr<INetworkEnumeration> Open(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                                    const TNetResourceRecord* parent) = 0;
  // Empty when the facility is missing; otherwise NetNoError with info
  // filled, or the platform's error code.
  virtual std::optional<std::uint32_t> GetServerInfo(const std::string& serverName, TServerInfoRecord& info) = 0;
};

using INetworkNeighbourhoodPtr = std::shared_ptr<INetworkNeighbourhood>;

// The process's network neighbourhood; replacing it (tests) affects later
// enumerations. Null restores the default.
KAVLO_API INetworkNeighbourhoodPtr NetworkNeighbourhood();
KAVLO_API void SetNetworkNeighbourhood(INetworkNeighbourhoodPtr value);

} // namespace Kavlo::Platform
