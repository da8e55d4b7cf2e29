#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Utils/Kavlo.Core.Utils.Crypto.h"
#include "Support/VariableNamespaces.h"

#include <map>
#include <string>
#include <utility>

namespace Kavlo::Testing {

// A project root for action tests: a project namespace, an encryption
// algorithm and the per-action persisted values in memory.
class TFakeProject : public TSerializableObject, public virtual IZBProject
{
public:
  TFakeProject()
  {
    RegisterVariableTypes();
    Variables = NewNamespace("Project", TVariableScope::vtProject);
  }

  IVariableNameSpacePtr Variables;
  TCryptoAlgorithm Algorithm = TCryptoAlgorithm::Blowfish;
  std::map<std::pair<std::string, std::string>, std::string> Values;

  IVariableNameSpacePtr GetVariables() override { return Variables; }
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return nullptr; }
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return nullptr; }
  std::shared_ptr<IFileSetService> GetFileSetService() override { return nullptr; }
  TCryptoAlgorithm GetCryptoAlgorithm() override { return Algorithm; }
  void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                     const std::string& AValue) override
  {
    Values[{AActionID, AValueName}] = AValue;
  }
  std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) override
  {
    const auto found = Values.find({AActionID, AValueName});
    return found == Values.end() ? std::string() : found->second;
  }
  void ProjectInfoActionClearPersistValues(const std::string& AActionID) override
  {
    std::erase_if(Values, [&](const auto& entry) { return entry.first.first == AActionID; });
  }
};

} // namespace Kavlo::Testing
