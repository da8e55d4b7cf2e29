#include "Core/Project/Kavlo.Core.Project.Reader.h"

#include "Core/Project/Kavlo.Core.Project.Reader.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Utils.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

namespace {

[[noreturn]] void RaiseNotSupported(const std::string& format, const std::string& fileName)
{
  throw Exception("Reading " + format + " is not supported yet: " + fileName);
}

} // namespace

IProjectReaderPtr TProjectReaderFactory::CreateReader(const std::string& fileName)
{
  const std::string extension = Platform::Utf8LowerCase(Platform::ExtractFileExt(fileName));
  bool zipped = false;
  TProjectFileType fileType = TProjectFileType::dsl;
  const TProjectFileVersion version = GetProjectVersion(extension, zipped, fileType);
  switch (version) {
  case TProjectFileVersion::pfInvalid:
    break;
  case TProjectFileVersion::qv1:
  case TProjectFileVersion::qv2:
  case TProjectFileVersion::qv3:
  case TProjectFileVersion::qv4:
    RaiseNotSupported(std::string(zipped ? "compressed " : "") + "project files of generation " +
                          std::to_string(static_cast<int>(version)) + " (KVXML)",
                      fileName);
  case TProjectFileVersion::qv5:
    if (extension == ".qvp5")
      return std::make_shared<TDSLProjectReader>(version);
    if (extension == ".qvx5")
      RaiseNotSupported("XML project files (.qvx5)", fileName);
    if (extension == ".qvz5")
      RaiseNotSupported("compressed project files (.qvz5)", fileName);
    break;
  }
  throw Exception("Invalid project file format");
}

} // namespace Kavlo
