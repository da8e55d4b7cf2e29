#pragma once

#include "YAML/Kavlo.YAML.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The scalar node every node class derives from. Its content is always text;
// the value type says how that text reads.
namespace Kavlo::YAML {

class TYAMLValue : public virtual IYAMLValue,
                   public virtual IYAMLValuePrivate,
                   public std::enable_shared_from_this<TYAMLValue>
{
public:
  // A tag converts (or rejects) the raw text, as "!!int" makes an integer.
  TYAMLValue(const IYAMLValuePtr& parent, TYAMLValueType valueType, std::string rawValue, std::string_view tag);
  TYAMLValue(const IYAMLValuePtr& parent, TYAMLValueType valueType, std::string rawValue,
             const IYAMLTagInfoPtr& tagInfo);
  static IYAMLValuePtr CreateNull();

  static bool IsCollection(TYAMLValueType valueType);

  const std::string& GetComment() const override;
  void SetComment(const std::string& value) override;
  const std::string& GetTag() const override;
  IYAMLTagInfoPtr GetTagInfo() const override;
  IYAMLValuePtr GetParent() const override { return FParent.lock(); }
  const std::string& GetRawValue() const override { return FRawValue; }
  TYAMLValueType GetValueType() const override { return FValueType; }
  IYAMLValuePtr GetValue(const std::string& key) override;
  int GetCount() const override { return 0; }
  bool IsNull() const override { return FValueType == TYAMLValueType::vtNull; }
  bool IsBoolean() const override { return FValueType == TYAMLValueType::vtBoolean; }
  bool IsInteger() const override { return FValueType == TYAMLValueType::vtInteger; }
  bool IsFloat() const override { return FValueType == TYAMLValueType::vtFloat; }
  bool IsString() const override { return FValueType == TYAMLValueType::vtString; }
  bool IsSequence() const override { return FValueType == TYAMLValueType::vtSequence; }
  bool IsMapping() const override { return FValueType == TYAMLValueType::vtMapping; }
  bool IsSet() const override { return FValueType == TYAMLValueType::vtSet; }
  bool IsScalar() const override;
  bool IsAlias() const override { return FValueType == TYAMLValueType::vtAlias; }
  bool IsTimeStamp() const override { return FValueType == TYAMLValueType::vtTimestamp; }
  bool IsNumeric() const override { return IsInteger() || IsFloat(); }
  bool AsBoolean() const override;
  std::int64_t AsInteger() const override;
  double AsFloat() const override;
  TCurrency AsCurrency() const override;
  std::string AsString() const override;
  IYAMLSequencePtr AsSequence() override;
  IYAMLMappingPtr AsMapping() override;
  IYAMLCollectionPtr AsCollection() override;
  IYAMLSetPtr AsSet() override;
  TDateTime AsLocalDateTime() const override;
  TDateTime AsUTCDateTime() const override;
  std::string ToString() const override;
  bool TryGetValue(const std::string& key, IYAMLValuePtr& value) override;
  void SetTag(const std::string& value) override;
  void SetTagInfo(const IYAMLTagInfoPtr& value) override;
  void ClearTag() override;

  void ClearParent() override { FParent.reset(); }

  // The Nodes property: items of a sequence by index.
  virtual IYAMLValuePtr GetNodes(int index);
  // True when the tag (or its resolved form) is the given short form, such as "!!int".
  bool IsTaggedAs(std::string_view shortForm) const;
  // Calls visit for every child node a collection holds.
  virtual void VisitChildren(const std::function<void(const IYAMLValuePtr&)>& visit) const;

protected:
  IYAMLValuePtr SelfPtr() { return shared_from_this(); }

  // What few nodes carry, kept apart so that the many plain ones stay small.
  struct TExtras
  {
    std::string Tag;
    IYAMLTagInfoPtr TagInfo;
    std::string Comment;
  };

  TYAMLValueType FValueType;
  std::string FRawValue;
  std::weak_ptr<IYAMLValue> FParent;
  std::unique_ptr<TExtras> FExtras;

  void ClearComment()
  {
    if (FExtras)
      FExtras->Comment.clear();
  }

private:
  TExtras& Extras();
  void ApplyTagConversion();
};

// Raises when value holds container (or is it), so no collection ends up
// inside itself.
void CheckNotContained(const IYAMLValuePtr& value, const IYAMLValue* container);

} // namespace Kavlo::YAML
