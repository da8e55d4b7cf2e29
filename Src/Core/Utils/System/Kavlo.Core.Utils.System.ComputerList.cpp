/*
 * Lists the servers of the network by letting a browser walk the tree and picking servers out of
 * its new-item event. Read uses a browser that lives only for the call, so the list keeps its own
 * copies of the data.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.ComputerList.h"

#include "Core/Utils/System/Kavlo.Core.Utils.System.NetworkBrowser.h"
#include "Platform/Kavlo.Platform.NetworkNeighbourhood.h"

namespace Kavlo {

TServerTypeSet ServerTypesFromBits(std::uint32_t bits)
{
  // The last three types move down to close the gap: 0x80000003 keeps bits 0 and 1 and turns bit
  // 31 into bit 26, giving 0x04000003.
  TServerTypeSet result = bits & 0x00FFFFFFu;
  if (bits & (1u << 29))
    result |= ServerTypeBit(TServerTypes::stAlternateXport);
  if (bits & (1u << 30))
    result |= ServerTypeBit(TServerTypes::stLocalListOnly);
  if (bits & (1u << 31))
    result |= ServerTypeBit(TServerTypes::stDomainEnum);
  return result;
}

bool GetServerInfo(const std::string& remoteName, TServerData& data)
{
  Platform::TServerInfoRecord info;
  const std::optional<std::uint32_t> error = Platform::NetworkNeighbourhood()->GetServerInfo(remoteName, info);
  if (!error)
    return false;
  if (*error == Platform::NetNoError) {
    data.Name = info.Name;
    data.Comment = info.Comment;
    data.VerMajor = info.VerMajor;
    data.VerMinor = info.VerMinor;
    data.ServerType = ServerTypesFromBits(info.TypeBits);
    data.Connected = true;
  } else {
    // Leading backslashes are cut off. A name made of nothing else gives an empty string, as min
    // keeps npos away from substr, which would throw.
    data.Name = remoteName.substr(std::min(remoteName.find_first_not_of('\\'), remoteName.size()));
    data.Comment.clear();
    data.VerMajor = data.VerMinor = 0;
    data.ServerType = 0;
    data.Connected = *error != Platform::NetErrorBadNetPath;
  }
  return true;
}

void TSPComputerList::Read()
{
  FList.clear();
  FStopped = false;
  TSPNetworkBrowser browser;
  browser.OnNewItem = [this](void*, TNetworkItem& item, bool& success) { NewItem(item, success); };
  browser.Open();
}

int TSPComputerList::GetCount() const
{
  return static_cast<int>(FList.size());
}

TServerData TSPComputerList::GetItem(int index) const
{
  return FList.at(static_cast<std::size_t>(index));
}

void TSPComputerList::NewItem(TNetworkItem& item, bool& success)
{
  if (FStopped) {
    // Refusing the item keeps the browser from storing it or descending into it, so the walk runs
    // out quickly after a stop.
    success = false;
    return;
  }
  if (item.Display() != TNetDisplay::ndServer)
    return;
  TServerData data;
  if (!GetServerInfo(item.RemoteName(), data))
    return;
  FList.push_back(data);
  if (OnNewServer)
    OnNewServer(this, data, FStopped);
  // The server at which the handler asked to stop is not kept.
  if (FStopped)
    FList.pop_back();
}

} // namespace Kavlo
