/*
 * Implements the include and exclude patterns of a file set and the ordered list that holds them,
 * for the serializer, the container and scripts. A pattern keeps the text as entered apart from
 * its expanded form, and Prepare has to run before GetExpandedItem returns the current text.
 * Saving walks the list through GetChildren and loading refills it through AddChildObject, both in
 * list order. Native callers get an exception for a bad index, while the script methods tolerate
 * it.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Patterns.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>

namespace Kavlo {

const TClassMeta& TZBFileSetPattern::ClassMeta()
{
  // Built once, on the first call. DirectoriesOnly is just a view of IncludedAttributes and is
  // marked NotStored: feeding a stored false back through its setter would turn
  // FilesAndDirectories into FilesOnly.
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetPattern>("TZBFileSetPattern", &TSerializableObject::ClassMeta())
      .SerializeAs("fileset.pattern")
      .Property("Item", &TZBFileSetPattern::GetItem, &TZBFileSetPattern::SetItem)
      .Property("Comment", &TZBFileSetPattern::GetComment, &TZBFileSetPattern::SetComment)
      .Property("Recurse", &TZBFileSetPattern::GetRecurse, &TZBFileSetPattern::SetRecurse)
      .Property("DirectoriesOnly", &TZBFileSetPattern::GetDirectoriesOnly, &TZBFileSetPattern::SetDirectoriesOnly)
      .NotStored()
      .Property("IncludedAttributes", &TZBFileSetPattern::GetIncludedAttributes,
                &TZBFileSetPattern::SetIncludedAttributes)
      .Register();
  return meta;
}

bool TZBFileSetPattern::Prepare(const IZBActionInternalPtr& action, bool isInclude)
{
  // With no action there is nothing to expand against, so the text is taken literally and the call
  // succeeds.
  if (!action) {
    FExpandedItem = FItem;
    return true;
  }
  // The label names the pattern by its comment when it has one, else by its text: "*.cpp" without
  // a comment gives Include pattern "*.cpp".
  const std::string label =
    std::string(isInclude ? "Include" : "Exclude") + " pattern \"" + (FComment.empty() ? FItem : FComment) + "\"";
  // The result goes to FExpandedItem and FItem stays unexpanded, so Prepare can run again with
  // other values.
  return action->TryExpandExpression(label, FItem, FExpandedItem, true);
}

bool TZBFileSetPattern::GetDirectoriesOnly()
{
  return FIncludedAttributes == TIncludedAttributes::DirectoriesOnly;
}

void TZBFileSetPattern::SetDirectoriesOnly(bool value)
{
  FIncludedAttributes = value ? TIncludedAttributes::DirectoriesOnly : TIncludedAttributes::FilesOnly;
}

const TClassMeta& TZBFileSetPatternList::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetPatternList>("TZBFileSetPatternList", &TSerializableObject::ClassMeta())
      .SerializeAs("fileset.patternlist")
      .Property("Name", &TZBFileSetPatternList::GetName, &TZBFileSetPatternList::SetName)
      .Property("Count", &TZBFileSetPatternList::GetCount)
      .Method("AddPattern", &TZBFileSetPatternList::AddPattern)
      .Method("Clear", &TZBFileSetPatternList::Clear)
      .Method("Delete", &TZBFileSetPatternList::Delete)
      .Method("IndexOf", &TZBFileSetPatternList::IndexOf)
      .Method("GetPattern", &TZBFileSetPatternList::GetPattern)
      .Register();
  return meta;
}

namespace {

// These names repeat the methods published in ClassMeta; keep both lists in step.
constexpr TScriptMethodEntry PatternListScriptMethods[] = {
  {"AddPattern"}, {"Clear"}, {"Delete"}, {"IndexOf"}, {"GetPattern"}};
const TScriptMethodTable PatternListScriptMethodTable(&TZBFileSetPatternList::ClassMeta, PatternListScriptMethods);

} // namespace

void TZBFileSetPatternList::RegisterScriptFunctions()
{
  PatternListScriptMethodTable.Register();
}

void TZBFileSetPatternList::RegisterTypes()
{
  TSerializationRegistry::RegisterClasses<TZBFileSetPattern, TZBFileSetPatternList>();
  TCoreIoCRegister::RegisterType<IZBFileSetPattern, TZBFileSetPattern>(false);
  TCoreIoCRegister::RegisterType<IZBFileSetPatternList, TZBFileSetPatternList>(false);
}

IZBFileSetPatternPtr TZBFileSetPatternList::GetFileSetPattern(int index)
{
  if (index < 0 || index >= GetCount())
    throw Platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return FPatterns[static_cast<std::size_t>(index)];
}

IZBFileSetPatternPtr TZBFileSetPatternList::AddFileSetPattern()
{
  // The returned pointer shares ownership with the list entry, so the caller fills in the pattern
  // in place.
  return FPatterns.emplace_back(std::make_shared<TZBFileSetPattern>());
}

void TZBFileSetPatternList::GetChildren(const TSerializeChildProc& proc)
{
  for (const IZBFileSetPatternPtr& pattern : FPatterns)
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(pattern))
      proc(child);
}

void TZBFileSetPatternList::AddChildObject(const ISerializablePtr& child)
{
  // The base class sees each child, but only patterns join FPatterns.
  TSerializableObject::AddChildObject(child);
  if (const auto pattern = std::dynamic_pointer_cast<IZBFileSetPattern>(child))
    FPatterns.push_back(pattern);
}

void TZBFileSetPatternList::Delete(int index)
{
  // Later patterns move down by one: after Delete(1) the pattern at 2 is found at 1.
  if (index >= 0 && index < GetCount())
    FPatterns.erase(FPatterns.begin() + index);
}

int TZBFileSetPatternList::IndexOf(const Platform::Variant& value)
{
  // The cast yields null for a value that holds no pattern, and std::find compares pointers, so an
  // equal text in another pattern object is no match.
  const auto pattern = std::dynamic_pointer_cast<IZBFileSetPattern>(ObjectOfScriptValue(value));
  const auto found = std::find(FPatterns.begin(), FPatterns.end(), pattern);
  return pattern && found != FPatterns.end() ? static_cast<int>(found - FPatterns.begin()) : -1;
}

IZBFileSetPatternPtr TZBFileSetPatternList::GetPattern(int index)
{
  return index >= 0 && index < GetCount() ? FPatterns[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace Kavlo
