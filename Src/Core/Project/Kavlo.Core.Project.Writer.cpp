#include "Core/Project/Kavlo.Core.Project.Writer.h"

#include "Core/Project/Kavlo.Core.Project.Writer.DSL.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

IProjectWriterPtr TProjectWriterFactory::CreateWriter(const std::string& fileName)
{
  const std::string extension = Platform::Utf8LowerCase(Platform::ExtractFileExt(fileName));
  const char* format = extension == ".qvz5"   ? "compressed project files (.qvz5)"
                       : extension == ".qvx5" ? "XML project files (.qvx5)"
                       : extension == ".kvxml" ? "KVXML object files (.kvxml)"
                                               : nullptr;
  if (format)
    throw Exception(std::string("Writing ") + format + " is not supported yet: " + fileName);
  return std::make_shared<TDSLProjectWriter>();
}

} // namespace Kavlo
