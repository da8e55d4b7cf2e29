/*
 * Passes a project to a text writer made afresh for each call, for a file or a stream. The pretty
 * format flag has no effect here, and a return is always true because failures arrive as
 * exceptions.
 */
#include "Core/Project/Kavlo.Core.Project.Writer.DSL.h"

#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"

namespace Kavlo {

bool TDSLProjectWriter::WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                                    const Platform::TEncoding* encoding)
{
  TDSLWriterFactory::CreateWriter()->WriteToFile(project, fileName, encoding);
  return true;
}

bool TDSLProjectWriter::WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                                      const Platform::TEncoding* encoding, bool /*prettyFormat*/)
{
  TDSLWriterFactory::CreateWriter()->WriteToStream(project, stream, encoding);
  return true;
}

} // namespace Kavlo
