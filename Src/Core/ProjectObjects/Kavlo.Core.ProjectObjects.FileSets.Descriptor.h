#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

class IZBFileSet;

class IFileSetDescriptor : public virtual IDescriptor
{
public:
  virtual std::shared_ptr<IZBFileSet> GetFileSet() = 0;
};

// A file set as a root object. Members: Count, IsEmpty, the functions
// AllFiles(quote, separator) and File(index, quote), and the option forms
// "AllFiles:quote=..:sep=.." and "File<index>:quote=..". Quote names are
// "double", "single" and "none", separator names "crlf", "cr", "lf",
// "comma", "space", "tab", "colon", "semicolon" and "none", all exact. Its
// value is the file list, one name per line.
class TFileSetDescriptor : public TBaseDescriptor, public IFileSetDescriptor
{
public:
  explicit TFileSetDescriptor(std::shared_ptr<IZBFileSet> fileSet);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  std::shared_ptr<IZBFileSet> GetFileSet() override;

private:
  std::shared_ptr<IZBFileSet> FFileSet;
};

} // namespace Kavlo
