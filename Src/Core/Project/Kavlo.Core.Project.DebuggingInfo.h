#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"
#include "Core/Classes/Kavlo.Core.Classes.NonRefObject.h"

#include <string>

namespace Kavlo {

// A project's breakpoints as the ".qvpbrk" side file keeps them.
class IProjectDebuggingInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1D063C9D-8898-4C7F-B1D6-0EA8252B1106}");

  virtual void Save() = 0;
  virtual void Load() = 0;
  virtual void SetProjectFilename(const std::string& AFilename) = 0;
  virtual bool GetModified() = 0;
  // The own list takes the breakpoints of the given one.
  virtual void SetBreakpoints(const IActionBreakPointListPtr& ABreakPoints) = 0;
  virtual IActionBreakPointListPtr GetBreakpoints() = 0;
};

using IProjectDebuggingInfoPtr = std::shared_ptr<IProjectDebuggingInfo>;

// The breakpoint side file of a project, owned by the project.
class TProjectDebuggingInfo : public TNonReferenceCountedObject, public IProjectDebuggingInfo
{
public:
  explicit TProjectDebuggingInfo(const std::string& AProjectFilename);

  // Reads the file when it exists. A breakpoint element that lacks a child
  // is skipped; the others load.
  void Load() override;
  // Nothing without a file name.
  void Save() override;
  void SetProjectFilename(const std::string& AFilename) override;
  bool GetModified() override;
  void SetBreakpoints(const IActionBreakPointListPtr& ABreakPoints) override;
  IActionBreakPointListPtr GetBreakpoints() override;

  const std::string& GetFilename() const { return FFilename; }

private:
  std::string FFilename;
  TFileMutex FLock;
  bool FModified = false;
  IActionBreakPointListPtr FBreakPoints;
};

} // namespace Kavlo
