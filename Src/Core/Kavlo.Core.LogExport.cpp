/*
 * Holds the two process-wide hooks as function-local statics, each constructed at its first use.
 */
#include "Core/Kavlo.Core.LogExport.h"

namespace Kavlo {

THostHook<TExportLogMethod>& ExportLogMethod()
{
  static THostHook<TExportLogMethod> hook;
  return hook;
}

THostHook<TLogExportDefaultsMethod>& LogExportDefaultsMethod()
{
  static THostHook<TLogExportDefaultsMethod> hook;
  return hook;
}

} // namespace Kavlo
