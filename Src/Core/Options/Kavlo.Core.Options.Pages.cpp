/*
 * Keeps one shared table from page class names to factories, and passes registration and creation
 * on to it.
 */
#include "Core/Options/Kavlo.Core.Options.Pages.h"

#include "Core/Classes/Kavlo.Core.Classes.FactoryTable.h"

namespace Kavlo {

namespace {

TFactoryTable<TOptionPageFactory>& PageClasses()
{
  // Built on first use, so registrations made during static initialization already find it.
  static TFactoryTable<TOptionPageFactory> table;
  return table;
}

} // namespace

void TOptionPageFactories::Register(const std::string& pageClass, TOptionPageFactory factory)
{
  PageClasses().Register(pageClass, std::move(factory));
}

IZBOptionPagePtr TOptionPageFactories::Create(const std::string& pageClass)
{
  return PageClasses().Make(pageClass);
}

} // namespace Kavlo
