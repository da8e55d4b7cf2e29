#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

#include <array>

namespace Kavlo {

class IZBTriggerFiles;
class IZBTriggerFileInfo;
class ITextDescriptor;

class ITriggerFilesDescriptor : public virtual IDescriptor
{};

class ITriggerFileInfoDescriptor : public virtual IDescriptor
{};

// The trigger files as the root object "ZBTriggerFiles": members Count and
// FileName (any case), and the function File(index) for any other member
// beginning with "File". Its value is the list's file name.
class TTriggerFilesDescriptor : public TBaseDescriptor, public ITriggerFilesDescriptor
{
public:
  explicit TTriggerFilesDescriptor(std::shared_ptr<IZBTriggerFiles> triggerFiles);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;

private:
  std::shared_ptr<IZBTriggerFiles> FTriggerFiles;
};

// One trigger file, File(index): members FileName, UserName, Action and
// Comment (any case). The engine asks for the members before it passes the
// index, so they are filled when the index arrives. An index outside the
// list raises, unless the list is empty: then every text stays empty.
class TTriggerFileInfoDescriptor : public TBaseDescriptor, public IFunctionDescriptor, public ITriggerFileInfoDescriptor
{
public:
  TTriggerFileInfoDescriptor();

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  void SetParameters(const std::vector<std::string>& parameters) override;

private:
  std::shared_ptr<IZBTriggerFileInfo> FEntry;
  // FileName, UserName, Action, Comment.
  std::array<std::shared_ptr<ITextDescriptor>, 4> FTexts;
};

} // namespace Kavlo
