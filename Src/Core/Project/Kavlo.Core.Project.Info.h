#pragma once

#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kavlo {

// What a user's work with a project keeps beside it in the ".qvpInf" file:
// watches, collapsed nodes, values that actions and property sets persist,
// persistent variables, author, notes and the last build. Used by one
// thread at a time; the file mutex serialises the file between processes.
class TZBProjectInfo
{
public:
  TZBProjectInfo() = default;
  explicit TZBProjectInfo(const std::string& AProjectFilename) { SetProjectFilename(AProjectFilename); }
  TZBProjectInfo(const TZBProjectInfo&) = delete;
  TZBProjectInfo& operator=(const TZBProjectInfo&) = delete;

  // The info file is the project file with the extension ".qvpInf".
  void SetProjectFilename(const std::string& AFilename);
  const std::string& GetProjectInfoFilename() const { return FProjectInfoFilename; }
  bool GetModified() const { return FModified; }

  void GetWatchesList(Platform::TStringList& AList) const;
  void SetWatchesList(const Platform::TStringList& AList);
  void GetCollapsedNodeStates(Platform::TStringList& AList) const;
  void SetCollapsedNodeStates(const Platform::TStringList& AList);

  void ActionPersistValue(const std::string& AActionID, const std::string& AValueName, const std::string& AValue);
  std::string ActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) const;
  void ActionClearPersistValues(const std::string& AActionID);
  void PropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                               const std::string& AValue);
  std::string PropertySetRetrieveValue(const std::string& APropSetName, const std::string& AValueName) const;
  void PropertySetClearValues(const std::string& APropSetName);
  bool PropertySetSectionExists(const std::string& APropSetName) const;
  void PropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) const;

  bool PersistentVariableExists(const std::string& name) const;
  std::string GetPersistentVariableValue(const std::string& name) const;
  void SetPersistentVariableValue(const std::string& name, const std::string& value);
  void ClearPersistentVariables();
  // Stores the persistent variables of the namespace anew; password values
  // encrypted under the algorithm.
  void SavePersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& variableNameSpace);
  // Gives the namespace's persistent project variables their stored values.
  void LoadPersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& variableNameSpace);
  // Stores the current values of the persistent variables over the stored ones.
  void UpdatePersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& variableNameSpace);

  // The build ID is not kept.
  void ApplyProjectProperties(const std::string& AProjectAuthor, const std::string& AProjectNotes,
                              Platform::TDateTime ALastBuildStart, Platform::TDateTime ALastBuildRun,
                              bool ALastBuildState, const std::string& ALastBuildID);
  const std::string& GetProjectAuthor() const { return FProjectAuthor; }
  const std::string& GetProjectNotes() const { return FProjectNotes; }
  Platform::TDateTime GetLastBuildRun() const { return FLastBuildRun; }
  Platform::TDateTime GetLastBuildStart() const { return FLastBuildStart; }
  bool GetLastBuildState() const { return FLastBuildState; }

  // Reads the info file when it exists, else (when asked) imports the
  // ".zbv" and ".zbd" files of older generations.
  void Load(bool AttemptToUpgrade);
  // Writes the info file; nothing without a file name. Raises "Error saving
  // project info file : <file>" + CR LF + the reason when the file cannot
  // be written, and when a value's name cannot be an XML element name: the
  // file then holds every other value and the reason names each one left out.
  void Save();

private:
  struct TSection
  {
    std::string Name;
    Platform::TStringList Values; // name=value lines
  };
  using TSections = std::vector<std::unique_ptr<TSection>>;

  static TSection* FindSection(TSections& sections, const std::string& name);
  static const TSection* FindSection(const TSections& sections, const std::string& name);
  void PersistValue(TSections& sections, const std::string& section, const std::string& name, const std::string& value);
  void ClearSection(TSections& sections, const std::string& section);
  void ImportOlderFiles();

  std::string FProjectInfoFilename;
  Platform::TStringList FWatches;
  std::string FCollapsedNodes;
  TSections FActionPersist;
  TSections FPropertySets;
  std::vector<std::pair<std::string, std::string>> FPersistentVariables; // in the order stored
  bool FModified = false;
  Platform::TDateTime FLastBuildRun = 0;
  Platform::TDateTime FLastBuildStart = 0;
  bool FLastBuildState = false;
  std::string FProjectAuthor;
  std::string FProjectNotes;
  TFileMutex FLock;
};

} // namespace Kavlo
