#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "YAML/Kavlo.YAML.h"

#include <string>
#include <string_view>

// What a node's tag is, how it was written and what it resolves to.
namespace Kavlo::YAML {

// The prefix the secondary handle "!!" stands for.
inline constexpr std::string_view StandardTagPrefix = "tag:yaml.org,2002:";

class KAVLO_API TYAMLTagInfo : public IYAMLTagInfo
{
public:
  TYAMLTagInfo(TYAMLTagType tagType, std::string originalText, std::string resolvedTag, std::string handle,
               std::string suffix, std::string prefix);

  TYAMLTagType GetTagType() const override { return FTagType; }
  const std::string& GetOriginalText() const override { return FOriginalText; }
  const std::string& GetResolvedTag() const override { return FResolvedTag; }
  const std::string& GetHandle() const override { return FHandle; }
  const std::string& GetSuffix() const override { return FSuffix; }
  const std::string& GetPrefix() const override { return FPrefix; }
  bool IsStandardTag() const override { return FTagType == TYAMLTagType::ytStandard; }
  bool IsGlobalTag() const override { return FTagType == TYAMLTagType::ytGlobal; }
  bool IsLocalTag() const override { return FTagType == TYAMLTagType::ytLocal; }
  bool IsCustomTag() const override { return FTagType == TYAMLTagType::ytCustom; }
  bool IsVerbatimTag() const override { return FTagType == TYAMLTagType::ytVerbatim; }
  bool IsUnresolved() const override { return FTagType == TYAMLTagType::ytUnresolved; }
  bool AreEqual(const IYAMLTagInfoPtr& other) const override;
  std::string ToString() const override;

private:
  TYAMLTagType FTagType;
  std::string FOriginalText;
  std::string FResolvedTag;
  std::string FHandle;
  std::string FSuffix;
  std::string FPrefix;
};

class KAVLO_API TYAMLTagInfoFactory
{
public:
  static IYAMLTagInfoPtr CreateStandardTag(const std::string& name);
  static IYAMLTagInfoPtr CreateLocalTag(const std::string& name);
  static IYAMLTagInfoPtr CreateCustomTag(const std::string& handle, const std::string& suffix,
                                         const std::string& prefix);
  static IYAMLTagInfoPtr CreateVerbatimTag(const std::string& uri);
  static IYAMLTagInfoPtr CreateUnresolvedTag(const std::string& text);
  static IYAMLTagInfoPtr ParseTag(std::string_view text);
  // The same as ParseTag of text; the resolved URI does not change the result.
  static IYAMLTagInfoPtr CreateFromText(std::string_view text, std::string_view resolvedURI);

  static bool IsValidTagHandle(std::string_view handle);
  static bool IsValidTagSuffix(std::string_view suffix);
  static bool IsValidTagURI(std::string_view uri);
  // Negative when tag1 ranks first: standard, global, custom, then the rest.
  static int CompareTagsByPriority(const IYAMLTagInfoPtr& tag1, const IYAMLTagInfoPtr& tag2);
  // The canonical type word of a core tag name ("int" gives "integer").
  static std::string GetStandardTagType(const std::string& name);
};

// Compares ASCII letters without regard to case (tags are ASCII text).
KAVLO_API bool SameTextIgnoringCase(std::string_view a, std::string_view b);
KAVLO_API int CompareTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace Kavlo::YAML
