/*
 * Unpacks a zipped project file into memory and lets FInnerReader read it; the inner reader also
 * answers for the version and the modified state.
 */
#include "Core/Project/Kavlo.Core.Project.Reader.Zip.h"

#include "Core/Project/Kavlo.Core.Project.ZipStreams.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

bool TZipProjectReader::GetIsModified()
{
  return FInnerReader->GetIsModified();
}

TProjectFileVersion TZipProjectReader::GetProjectVersion()
{
  return FInnerReader->GetProjectVersion();
}

IZBProjectPtr TZipProjectReader::LoadFromFile(const std::string& fileName)
{
  Platform::TMemoryStream content;
  TZBProjectZipToStream::UnzipFileToStream(fileName, FInnerReader->GetProjectVersion(), content);
  // Unpacking moved the stream's position, and the inner reader has to start at the first byte.
  content.SetPosition(0);
  return FInnerReader->LoadFromStream(content);
}

IZBProjectPtr TZipProjectReader::LoadFromStream(Platform::TStream& stream)
{
  // Nothing is unzipped here, so the stream must already hold the unpacked project.
  return FInnerReader->LoadFromStream(stream);
}

} // namespace Kavlo
