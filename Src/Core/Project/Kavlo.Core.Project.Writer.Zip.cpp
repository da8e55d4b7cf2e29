/*
 * Wraps another project writer and packs its output into an archive when the target is a file. The
 * inner writer fills a memory stream first, and the archive is made from that.
 */
#include "Core/Project/Kavlo.Core.Project.Writer.Zip.h"

#include "Core/Project/Kavlo.Core.Project.ZipStreams.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

bool TCompressedProjectWriter::WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                                           const Platform::TEncoding* encoding)
{
  Platform::TMemoryStream content;
  if (!FInnerWriter->WriteToStream(project, content, encoding, false))
    return false;
  content.SetPosition(0);
  return TZBProjectZipToStream::ZipStreamToFile(fileName, content, !project->GetEditPassword().empty());
}

bool TCompressedProjectWriter::WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                                             const Platform::TEncoding* encoding, bool prettyFormat)
{
  // A stream gets the inner writer's output as it is, neither compressed nor encrypted.
  return FInnerWriter->WriteToStream(project, stream, encoding, prettyFormat);
}

} // namespace Kavlo
