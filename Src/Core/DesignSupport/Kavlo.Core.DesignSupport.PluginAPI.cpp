#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PluginAPI.h"

#include "Core/Classes/Kavlo.Core.Classes.FactoryTable.h"

namespace Kavlo {

namespace {

TFactoryTable<TPropertyPageFactory>& PageClasses()
{
  static TFactoryTable<TPropertyPageFactory> table;
  return table;
}

} // namespace

// Defined here so that the class's type information lives in the library
// and a package's exception is caught by the host as this class.
EZBException::~EZBException() = default;

void TPropertyPageFactories::Register(const std::string& pageClass, TPropertyPageFactory factory)
{
  PageClasses().Register(pageClass, std::move(factory));
}

IPropertyPagePtr TPropertyPageFactories::Create(const std::string& pageClass)
{
  return PageClasses().Make(pageClass);
}

} // namespace Kavlo
