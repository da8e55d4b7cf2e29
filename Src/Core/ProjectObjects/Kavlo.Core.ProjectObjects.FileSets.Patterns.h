#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include <string>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// An include or exclude pattern of a file set: the text, a comment, the
// recursion flag and which kinds of entries it takes.
class TZBFileSetPattern : public TSerializableObject, public virtual IZBFileSetPattern
{
public:
  static const TClassMeta& ClassMeta();

  bool GetRecurse() override { return FRecurse; }
  void SetRecurse(bool value) override { FRecurse = value; }
  std::string GetItem() override { return FItem; }
  void SetItem(const std::string& value) override { FItem = value; }
  std::string GetComment() override { return FComment; }
  void SetComment(const std::string& value) override { FComment = value; }
  std::string GetExpandedItem() override { return FExpandedItem; }
  bool Prepare(const IZBActionInternalPtr& action, bool isInclude) override;
  // True exactly for DirectoriesOnly; false selects files only.
  bool GetDirectoriesOnly() override;
  void SetDirectoriesOnly(bool value) override;
  TIncludedAttributes GetIncludedAttributes() override { return FIncludedAttributes; }
  void SetIncludedAttributes(TIncludedAttributes value) override { FIncludedAttributes = value; }

private:
  bool FRecurse = false;
  std::string FComment;
  std::string FItem;
  std::string FExpandedItem;
  TIncludedAttributes FIncludedAttributes = TIncludedAttributes::FilesAndDirectories;
};

// An ordered list of patterns; a file set owns an include list and an
// exclude list, told apart by their names.
class TZBFileSetPatternList : public TSerializableObject, public virtual IZBFileSetPatternList
{
public:
  static const TClassMeta& ClassMeta();
  // Joins the serialization registry and the service container.
  static void RegisterTypes();
  // Shows the list's methods to scripts.
  static void RegisterScriptFunctions();

  int GetCount() override { return static_cast<int>(FPatterns.size()); }
  IZBFileSetPatternPtr GetFileSetPattern(int index) override;
  void Clear() override { FPatterns.clear(); }
  IZBFileSetPatternPtr AddFileSetPattern() override;
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  // Script methods.
  IZBFileSetPatternPtr AddPattern() { return AddFileSetPattern(); }
  // Outside 0 to count - 1 nothing happens.
  void Delete(int index);
  // The position of the pattern in the list by identity; -1 when the value
  // holds no pattern of this list.
  int IndexOf(const Platform::Variant& value);
  // nullptr outside 0 to count - 1.
  IZBFileSetPatternPtr GetPattern(int index);

private:
  std::vector<IZBFileSetPatternPtr> FPatterns;
  std::string FName;
};

} // namespace Kavlo
