/*
 * Holds a project's breakpoints in one list and moves them to and from an XML file that sits
 * beside the project. The project's file name decides that file's name, and with no name set both
 * Load and Save return at once. Load builds one list entry from each complete breakpoint element,
 * and Save writes the same five children back. The modified flag goes up when a new list is set
 * and comes down once a load or save has run to its end.
 */
#include "Core/Project/Kavlo.Core.Project.DebuggingInfo.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Project/Kavlo.Core.Project.SideFile.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.FileNames.h"

#include <filesystem>

namespace Kavlo {

namespace {

const char* const DebuggingInfoLoadError = "Error loading project debugging information file ";
const char* const DebuggingInfoSaveError = "Error saving project debugging info file";
// Load picks the parts out by index, from 0 for the action ID to 4 for the pass count, so a change
// of order here has to be made there too.
const char* const Children[] = {"actionid", "enabled", "condition", "language", "passcount"};

} // namespace

TProjectDebuggingInfo::TProjectDebuggingInfo(const std::string& AProjectFilename)
  : FBreakPoints(TCoreIoC::Resolve<IActionBreakPointList>())
{
  SetProjectFilename(AProjectFilename);
}

void TProjectDebuggingInfo::SetProjectFilename(const std::string& AFilename)
{
  // An empty name stays empty, which is how Load and Save know that there is no file; "app.x"
  // gives "app.qvpbrk".
  FFilename = AFilename.empty() ? std::string() : Platform::ChangeFileExt(AFilename, ".qvpbrk");
}

bool TProjectDebuggingInfo::GetModified()
{
  return FModified;
}

void TProjectDebuggingInfo::SetBreakpoints(const IActionBreakPointListPtr& ABreakPoints)
{
  FBreakPoints->Clear();
  FBreakPoints->AddList(ABreakPoints);
  FModified = true;
}

IActionBreakPointListPtr TProjectDebuggingInfo::GetBreakpoints()
{
  // This is the own list, not a copy: changes made through it go into the next Save without
  // raising FModified.
  return FBreakPoints;
}

void TProjectDebuggingInfo::Load()
{
  std::error_code error;
  // With the error code the check does not throw, and a path that cannot be examined counts as no
  // file. The list then stays as it was.
  if (FFilename.empty() || !std::filesystem::is_regular_file(FFilename, error))
    return;
  const TXmlDocumentPtr document = TSideFile::Load(FLock, FFilename, DebuggingInfoLoadError);
  // Emptied only after the document has been read, so an exception from reading leaves the old
  // breakpoints in place.
  FBreakPoints->Clear();
  for (const TXmlNode& element : document->SelectNodes("project/breakpoints/breakpoint")) {
    TXmlNode parts[std::size(Children)];
    bool complete = true;
    // The first missing child ends the lookups, as the && no longer evaluates its right side.
    for (std::size_t index = 0; index < std::size(Children); ++index)
      complete = complete && (parts[index] = element.SelectSingleNode(Children[index]));
    if (!complete)
      continue;
    bool enabled = true;
    // Text that is no boolean leaves the breakpoint enabled, whatever the failed conversion put
    // into the variable.
    if (!Platform::TryStrToBool(parts[1].Text(), enabled))
      enabled = true;
    // Undoes the escaping that Save applies to these two texts.
    const std::string condition = UnEscapeForXML(parts[2].Text());
    const std::string language = UnEscapeForXML(parts[3].Text());
    const IActionBreakPointPtr breakPoint = FBreakPoints->AddNewBreakPoint(nullptr);
    breakPoint->SetActionID(parts[0].Text());
    breakPoint->SetEnabled(enabled);
    breakPoint->SetCondition(condition);
    breakPoint->SetConditionLang(language);
    breakPoint->SetPassCount(Platform::StrToIntDef(parts[4].Text(), 0));
  }
  FModified = false;
}

void TProjectDebuggingInfo::Save()
{
  if (FFilename.empty())
    return;
  const TXmlDocumentPtr document = TSideFile::NewDocument();
  const TXmlNode list = TSideFile::AddElement(document->DocumentElement(), "breakpoints");
  for (int index = 0; index < FBreakPoints->GetCount(); ++index) {
    const IActionBreakPointPtr breakPoint = FBreakPoints->GetByIndex(index);
    const TXmlNode element = TSideFile::AddElement(list, "breakpoint");
    TSideFile::AddElement(element, "actionid", breakPoint->GetActionID());
    TSideFile::AddElement(element, "enabled", breakPoint->GetEnabled() ? "-1" : "0");
    TSideFile::AddElement(element, "condition", EscapeForXML(breakPoint->GetCondition(), true));
    TSideFile::AddElement(element, "language", EscapeForXML(breakPoint->GetConditionLang(), true));
    TSideFile::AddElement(element, "passcount", std::to_string(breakPoint->GetPassCount()));
  }
  TSideFile::Save(FLock, document, FFilename, DebuggingInfoSaveError);
  // Not reached when the write throws, so the changes still count as unsaved.
  FModified = false;
}

} // namespace Kavlo
