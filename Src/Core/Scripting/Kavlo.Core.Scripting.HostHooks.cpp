/*
 * Holds the single instance of each host hook. Every accessor returns a function-local static,
 * built at the first call and, by the language's rules, only once even when threads race for it.
 * The host that sets a hook and the script function that calls it therefore reach the same object,
 * whatever the order of static initialisation.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"

namespace Kavlo {

THostHook<TSetMainFormCaptionMethod>& SetCaptionMethod()
{
  static THostHook<TSetMainFormCaptionMethod> hook;
  return hook;
}

THostHook<TZBCopyToClipBoard>& ZBCopyToClipBoardMethod()
{
  static THostHook<TZBCopyToClipBoard> hook;
  return hook;
}

THostHook<TZBGetClipBoardText>& ZBGetClipBoardTextMethod()
{
  static THostHook<TZBGetClipBoardText> hook;
  return hook;
}

THostHook<TSaveProjectFromScriptMethod>& SaveProjectFromScriptMethod()
{
  static THostHook<TSaveProjectFromScriptMethod> hook;
  return hook;
}

THostHook<TSetBuildStatusMethod>& SetBuildStatusMethod()
{
  static THostHook<TSetBuildStatusMethod> hook;
  return hook;
}

THostHook<TMessageBoxMethod>& MessageBoxMethod()
{
  static THostHook<TMessageBoxMethod> hook;
  return hook;
}

THostHook<TBrowseForDirectoryMethod>& BrowseForDirectoryMethod()
{
  static THostHook<TBrowseForDirectoryMethod> hook;
  return hook;
}

THostHook<TBrowseForFileMethod>& BrowseForFileMethod()
{
  static THostHook<TBrowseForFileMethod> hook;
  return hook;
}

} // namespace Kavlo
