/*
 * Picks the reader for a project file from its extension and gives the readers of one format their
 * shared loading steps. CreateReader has the extension mapped to a generation, builds the reader
 * for it and wraps that reader in a TZipProjectReader when the file is compressed. LoadFromFile
 * only opens the file; the parsing is left to the LoadFromStream of the derived reader.
 */
#include "Core/Project/Kavlo.Core.Project.Reader.h"

#include "Core/Project/Kavlo.Core.Project.Reader.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Reader.KVXML.h"
#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"
#include "Core/Project/Kavlo.Core.Project.Reader.Zip.h"
#include "Core/Project/Kavlo.Core.Project.Utils.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

bool TProjectReaderBase::GetIsModified()
{
  // Depends on the enumerators being declared from oldest to newest.
  return FProjectVersion < cCurrentProjectFileVersion;
}

IZBProjectPtr TProjectReaderBase::LoadFromFile(const std::string& fileName)
{
  Platform::TFileStream stream(fileName, Platform::fmOpenRead | Platform::fmShareDenyWrite);
  return LoadFromStream(stream);
}

IProjectReaderPtr TProjectReaderFactory::CreateReader(const std::string& fileName)
{
  const std::string extension = Platform::Utf8LowerCase(Platform::ExtractFileExt(fileName));
  bool zipped = false;
  TProjectFileType fileType = TProjectFileType::dsl;
  // Sets zipped too, which only the older generations use below; qv5 tells its formats apart by
  // the extension, already in lower case, so ".QVZ5" matches as well.
  const TProjectFileVersion version = GetProjectVersion(extension, zipped, fileType);
  switch (version) {
  case TProjectFileVersion::pfInvalid:
    break;
  case TProjectFileVersion::qv1:
  case TProjectFileVersion::qv2:
  case TProjectFileVersion::qv3:
  case TProjectFileVersion::qv4: {
    IProjectReaderPtr reader = std::make_shared<TKVXMLProjectReader>(version);
    if (zipped)
      reader = std::make_shared<TZipProjectReader>(reader);
    return reader;
  }
  case TProjectFileVersion::qv5:
    if (extension == ".qvp5")
      return std::make_shared<TDSLProjectReader>(version);
    if (extension == ".qvx5")
      return std::make_shared<TXMLProjectReader>(version);
    if (extension == ".qvz5")
      return std::make_shared<TZipProjectReader>(std::make_shared<TDSLProjectReader>(version));
    break;
  }
  throw Exception("Invalid project file format");
}

} // namespace Kavlo
