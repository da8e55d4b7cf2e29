#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <optional>
#include <string>

namespace Kavlo {

// What the runtime tells of one managed exception.
struct KAVLO_API TManagedExceptionInfo
{
  std::string TypeName; // full name, "System.IO.FileNotFoundException"
  std::string Message;
  std::string StackTrace;
  std::string Source;
  std::string FullText; // as its ToString gives it
};

// A managed exception that reached native code. The message is the
// exception's full text and, when it has an inner exception, a line break
// and the inner one's; the stack traces join the same way. Inner exceptions
// of the inner one add nothing.
class KAVLO_API ECLRException : public Exception
{
public:
  explicit ECLRException(TManagedExceptionInfo managed, std::optional<TManagedExceptionInfo> inner = {});

  // The same exception; a non-empty text is appended after a blank.
  ECLRException Clone(const std::string& message) const;

  const std::string& StackTrace() const { return FStackTrace; }
  const std::string& Source() const { return FSource; }
  // The exception's full text.
  const std::string& ToString() const { return FException.FullText; }
  const TManagedExceptionInfo& ManagedException() const { return FException; }
  // nullptr when there is none.
  const TManagedExceptionInfo* InnerException() const { return FInner ? &*FInner : nullptr; }

private:
  ECLRException(std::string message, const ECLRException& original);

  std::string FStackTrace;
  std::string FSource;
  TManagedExceptionInfo FException;
  std::optional<TManagedExceptionInfo> FInner;
};

} // namespace Kavlo
