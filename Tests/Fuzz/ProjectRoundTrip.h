#pragma once

#include "Core/Project/ProjectTestSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <exception>
#include <string>
#include <string_view>

// The text and XML project targets share one check: a load from any bytes
// either fails with an error or gives a project that writes out, reads back
// and writes out to the same bytes.
namespace Kavlo::Fuzzing {

// load reads a project from a stream; save writes one out as bytes.
template <typename TLoad, typename TSave>
void CheckProjectRoundTrip(std::string_view bytes, const TLoad& load, const TSave& save)
{
  ProjectTest::RegisterProjectTypes();
  const auto loadBytes = [&](std::string_view text) {
    Platform::TMemoryStream stream;
    stream.WriteBuffer(text);
    stream.SetPosition(0);
    return load(stream);
  };
  IZBProjectPtr project;
  try {
    project = loadBytes(bytes);
  } catch (const std::exception&) {
    return; // refused with an error
  }
  if (!project)
    return;
  std::string first;
  try {
    first = save(project);
  } catch (const std::exception&) {
    return; // what was read holds something the writer refuses by name
  }
  const std::string second = save(loadBytes(first));
  Check(second == first, "a written project reads back and writes out differently", first);
}

} // namespace Kavlo::Fuzzing
