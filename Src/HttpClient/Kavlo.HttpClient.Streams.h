#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// Stream helpers shared by requests, responses and multipart bodies.
namespace Kavlo::Http {

// The whole size of a seekable stream; its read position is kept.
KAVLO_API std::int64_t StreamSize(std::istream& stream);
// Copies the whole stream, from its start, to the end of target.
KAVLO_API void CopyStream(std::istream& source, std::ostream& target);
// The whole stream, from its start, as bytes.
KAVLO_API std::string ReadAll(std::istream& stream);

} // namespace Kavlo::Http
