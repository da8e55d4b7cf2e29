#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// Stream helpers shared by requests, responses and multipart bodies.
namespace Kavlo::Http {

// The whole size of a seekable stream; its read position is kept. Raises
// Exception for a stream that does not report its size.
KAVLO_API std::int64_t StreamSize(std::istream& stream);
// Copies the whole stream, from its start, to the end of target; raises
// Exception when reading or writing fails.
KAVLO_API void CopyStream(std::istream& source, std::ostream& target);
// The whole stream, from its start, as bytes; raises Exception when reading
// fails.
KAVLO_API std::string ReadAll(std::istream& stream);

} // namespace Kavlo::Http
