#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"

#include <string>

namespace Kavlo::Platform {
class TEncoding;
class TStream;
} // namespace Kavlo::Platform

namespace Kavlo {

// Writes a project in the current generation of one format.
class IProjectWriter : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{62188C83-656F-4032-A58B-CEA2200FDC7F}");

  // True on success. The file is replaced only once the whole project is written.
  virtual bool WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                           const Platform::TEncoding* encoding) = 0;
  virtual bool WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                             const Platform::TEncoding* encoding, bool prettyFormat) = 0;
};

using IProjectWriterPtr = std::shared_ptr<IProjectWriter>;

class TProjectWriterFactory
{
public:
  TProjectWriterFactory() = delete;

  // The writer the file's extension chooses: the compressed text format for
  // ".qvz5", the XML format for ".qvx5", the KVXML object format for
  // ".kvxml" and the text format for every other extension.
  static IProjectWriterPtr CreateWriter(const std::string& fileName);
};

} // namespace Kavlo
