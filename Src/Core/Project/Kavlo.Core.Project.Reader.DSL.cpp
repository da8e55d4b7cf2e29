/*
 * Loads a text project through a reader made by the factory and keeps its warnings; FWarnings is
 * emptied before parsing, so a parse that throws leaves none from an earlier file.
 */
#include "Core/Project/Kavlo.Core.Project.Reader.DSL.h"

#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

IZBProjectPtr TDSLProjectReader::LoadFromStream(Platform::TStream& stream)
{
  const IDSLReaderPtr reader = TDSLReaderFactory::CreateReader();
  FWarnings.clear();
  const IZBProjectPtr project = reader->LoadFromStream(stream);
  FWarnings = reader->GetWarnings();
  return project;
}

} // namespace Kavlo
