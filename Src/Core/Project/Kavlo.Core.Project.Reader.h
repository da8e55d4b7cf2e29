#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.Types.h"

#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStream;
}

namespace Kavlo {

// Reads a project in the format of the generation it was made for.
class IProjectReader : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E68DCAE2-1738-4FB4-9C20-5276735DC2C5}");

  // The project came from an older generation; saving writes the current one.
  virtual bool GetIsModified() = 0;
  virtual TProjectFileVersion GetProjectVersion() = 0;
  virtual IZBProjectPtr LoadFromFile(const std::string& fileName) = 0;
  virtual IZBProjectPtr LoadFromStream(Platform::TStream& stream) = 0;
  // What the last load could not read as written (an unknown property or
  // class, a value a property refuses or reads otherwise), each starting
  // with its line: "line 12: action.delay: ...". The project loads all the
  // same.
  virtual std::vector<std::string> GetWarnings() = 0;
};

using IProjectReaderPtr = std::shared_ptr<IProjectReader>;

// What the readers of one format share: the generation they read, a project
// counting as modified when that generation is older than the current one,
// and a file read as a stream opened for reading, denying other writers.
class TProjectReaderBase : public TWeakReferencedObject, public IProjectReader
{
public:
  explicit TProjectReaderBase(TProjectFileVersion projectVersion) : FProjectVersion(projectVersion) {}

  bool GetIsModified() override;
  TProjectFileVersion GetProjectVersion() override { return FProjectVersion; }
  IZBProjectPtr LoadFromFile(const std::string& fileName) override;
  std::vector<std::string> GetWarnings() override { return FWarnings; }

protected:
  TProjectFileVersion FProjectVersion;
  std::vector<std::string> FWarnings;
};

class TProjectReaderFactory
{
public:
  TProjectReaderFactory() = delete;

  // The reader the file's extension alone chooses: the text, XML or
  // compressed text reader for ".qvp5", ".qvx5" and ".qvz5", the older
  // generations' reader, compressed or not, for the rest. Raises "Invalid
  // project file format" for a current-generation extension no format has.
  static IProjectReaderPtr CreateReader(const std::string& fileName);
};

} // namespace Kavlo
