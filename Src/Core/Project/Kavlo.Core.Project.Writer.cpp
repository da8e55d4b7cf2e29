/*
 * Chooses a writer from the file name's extension, lower-cased first so that ".QVZ5" and ".qvz5"
 * give the same one. The compressed writer is the text writer wrapped in another, so both share
 * one text format.
 */
#include "Core/Project/Kavlo.Core.Project.Writer.h"

#include "Core/Project/Kavlo.Core.Project.Writer.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Writer.XML.h"
#include "Core/Project/Kavlo.Core.Project.Writer.Zip.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

IProjectWriterPtr TProjectWriterFactory::CreateWriter(const std::string& fileName)
{
  const std::string extension = Platform::Utf8LowerCase(Platform::ExtractFileExt(fileName));
  if (extension == ".qvz5")
    return std::make_shared<TCompressedProjectWriter>(std::make_shared<TDSLProjectWriter>());
  if (extension == ".qvx5")
    return std::make_shared<TXMLProjectWriter>();
  if (extension == ".kvxml")
    return std::make_shared<TKVXMLProjectWriter>();
  return std::make_shared<TDSLProjectWriter>();
}

} // namespace Kavlo
