#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ProjectObjectOwner.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include <string>

namespace Kavlo {

// Defines a file set: owns it, registers it under the action's file-set
// name and gathers its files when it runs.
class TZBFileSetDefineAction : public TZBAction
{
public:
  TZBFileSetDefineAction();
  ~TZBFileSetDefineAction() override;
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  // Also signals the stop, so that a long gathering or listing ends.
  void TerminateAction() override;
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void BeforeDeletion() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  bool ShowInCodeCompleteEx(const std::string& typeName, const std::string& propertyName) override;
  void GetHiddenProperties(Platform::TStringList& props) override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  IZBFileSetPtr GetFileSetObject();
  std::string GetFileSetName() { return FFileSet.Name(); }
  void SetFileSetName(const std::string& value);
  std::string GetBaseDirectory();
  void SetBaseDirectory(const std::string& value);
  // The file set as scripts see it; Null without one.
  Platform::Variant GetFileSet();

  bool FailIfNoFiles = false;
  bool IncludeDateSizeInLog = true;

private:
  bool Stopping();
  // Lists the found files in Information messages inside a message group.
  void ListFiles(const TFileSetFileList& files);

  TOwnedProjectObject FFileSet{"FileSetObject"};
};

// Base of the actions that work on a defined file set: finds it by name,
// holds its project-object lock for the operation and releases it.
class TFileSetBaseAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;

  virtual bool DoFileSetOperation(const IZBFileSetPtr& FileSet) = 0;

  std::string FileSetName;
};

class TZBFileSetToVariableAction : public TFileSetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoFileSetOperation(const IZBFileSetPtr& FileSet) override;
  std::string GetActionName() override { return "FileSet to Variable"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 6240; }

  TVariableName ZBVariable;
  bool UseDefaultQuote = false;
  bool UseDefaultSeparator = false;
  std::string SeparatorChar;
  TFileSetQuoteType QuoteType = TFileSetQuoteType::qtDouble;
  TFileSetSepType SeparatorType = TFileSetSepType::spCRLF;
};

class TZBFileSetLogFilesAction : public TFileSetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoFileSetOperation(const IZBFileSetPtr& FileSet) override;
  std::string GetActionName() override { return "FileSet log files"; }
  int GetHelpTopicID() override { return 6250; }
};

class TZBFileSetRefreshAction : public TFileSetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoFileSetOperation(const IZBFileSetPtr& FileSet) override;
  std::string GetActionName() override { return "FileSet Refresh"; }
  int GetHelpTopicID() override { return 6260; }
};

// Deletes the files of a file set; with PurgeFolders a listed directory goes
// with everything below it. Symbolic links are removed, never followed.
class TZBFileSetDeleteAction : public TFileSetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoFileSetOperation(const IZBFileSetPtr& FileSet) override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;
  std::string GetActionName() override { return "FileSet Delete Files"; }
  int GetHelpTopicID() override { return 7570; }

  // Removes everything below the directory (not the directory itself) and
  // counts the files removed; false when something could not be removed.
  // ClearAttributes makes each directory writable by its owner first.
  bool DelTree(const std::string& directory, bool LogEach, int& Count, bool PauseBeforeRemoveDir, bool ClearAttributes);

  bool IgnoreDeleteFailures = false;
  bool LogEachFileDelete = false;
  bool PurgeFolders = false;

private:
  // Removes an empty directory, retrying once after a pause.
  bool RemoveDirectory(const std::string& path, bool PauseBeforeRemoveDir);

  std::string FLastError; // the system's message for the last failure
};

// Registers the file-set actions with the action type registry.
void RegisterFileSetActions();

} // namespace Kavlo
