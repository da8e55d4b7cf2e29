/*
 * Builds one native error from a managed exception and at most one inner exception, joining their
 * texts at construction; a clone changes the message and copies the rest.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"

namespace Kavlo {

namespace {

std::string JoinInner(const std::string& outer, const std::optional<TManagedExceptionInfo>& inner,
                      std::string TManagedExceptionInfo::*part)
{
  return inner ? outer + "\r\n" + (*inner).*part : outer;
}

} // namespace

// The texts are read before managed and inner are moved from, which holds while the fields stay
// declared in this order.
ECLRException::ECLRException(TManagedExceptionInfo managed, std::optional<TManagedExceptionInfo> inner)
  : Exception(JoinInner(managed.FullText, inner, &TManagedExceptionInfo::FullText)),
    FStackTrace(JoinInner(managed.StackTrace, inner, &TManagedExceptionInfo::StackTrace)),
    FSource(managed.Source),
    FException(std::move(managed)),
    FInner(std::move(inner))
{}

// Takes the message as final, since the original's already includes the inner text.
ECLRException::ECLRException(std::string message, const ECLRException& original)
  : Exception(std::move(message)),
    FStackTrace(original.FStackTrace),
    FSource(original.FSource),
    FException(original.FException),
    FInner(original.FInner)
{}

ECLRException ECLRException::Clone(const std::string& message) const
{
  return ECLRException(message.empty() ? Message() : Message() + " " + message, *this);
}

} // namespace Kavlo
