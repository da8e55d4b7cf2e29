#pragma once

#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <memory>
#include <string>

namespace Kavlo {

class TSPComputerList;

// The computers of the network, for hosts' pickers.
class IZBComputerList : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{1EB3E749-D1B9-4EE5-94BD-690105F693FF}");

  virtual int GetCount() = 0;
  // The server's name.
  virtual std::string GetItem(int index) = 0;
  virtual void Refresh() = 0;
};

using IZBComputerListPtr = std::shared_ptr<IZBComputerList>;

// The computer list over its own network computer list.
class TZBListComputers : public IZBComputerList
{
public:
  TZBListComputers();
  ~TZBListComputers() override;

  int GetCount() override;
  std::string GetItem(int index) override;
  std::string ServerNames(int index) { return GetItem(index); }
  void Refresh() override;

private:
  std::unique_ptr<TSPComputerList> FSPComputerList;
};

// A new, empty computer list; Refresh walks the network.
IZBComputerListPtr CreateComputerList();

} // namespace Kavlo
