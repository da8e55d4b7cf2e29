#pragma once

#include "Platform/Kavlo.Platform.Streams.h"

#include <memory>
#include <string_view>

namespace Kavlo::Testing {

// A memory stream holding bytes, positioned at its start.
inline std::unique_ptr<Platform::TMemoryStream> MemoryStreamOf(std::string_view bytes)
{
  auto stream = std::make_unique<Platform::TMemoryStream>();
  stream->WriteBuffer(bytes);
  stream->SetPosition(0);
  return stream;
}

} // namespace Kavlo::Testing
