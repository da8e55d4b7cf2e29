#pragma once

#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The scalar node every node class derives from. Its content is always text;
// the value type says how that text reads. Only collections can hand out a
// reference to themselves (see LockSelf), so a scalar carries none.
namespace Kavlo::YAML {

class TYAMLValue : public virtual IYAMLValue, public virtual IYAMLValuePrivate
{
public:
  // A tag converts (or rejects) the raw text, as "!!int" makes an integer.
  // The parent is the collection that will hold the node; it clears the link
  // when it lets go of the node or goes away.
  TYAMLValue(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue, std::string_view tag);
  TYAMLValue(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue, const IYAMLTagInfoPtr& tagInfo);
  // An untagged node whose text is copied once, straight from where it was read.
  TYAMLValue(TYAMLValue* parent, TYAMLValueType valueType, std::string_view rawValue)
    : FValueType(valueType), FRawValue(rawValue), FParent(parent)
  {}
  static IYAMLValuePtr CreateNull();

  // Collections nest at most this deep where the library reads, writes or
  // searches a tree: each level takes room on the stack.
  static constexpr int MaxNestingDepth = 1000;

  static bool IsCollection(TYAMLValueType valueType);
  // What the text of a Boolean, integer or float scalar stands for.
  static bool BooleanOf(std::string_view raw);
  static TYAMLInteger IntegerOf(std::string_view raw);
  // The integer a node holds; raises "Value is not an integer" for another type.
  static TYAMLInteger IntegerOf(const IYAMLValue& value);
  static double FloatOf(std::string_view raw);

  const std::string& GetComment() const override;
  void SetComment(const std::string& value) override;
  const std::string& GetTag() const override;
  IYAMLTagInfoPtr GetTagInfo() const override;
  IYAMLValuePtr GetParent() const override;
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

  void ClearParent() override { FParent = nullptr; }
  // Links a node to a parent that does not hold it, such as the default made
  // for a missing item; the link lapses when the parent goes away.
  void SetLooseParent(const IYAMLValuePtr& parent);
  // For a node made to be held here that ends up not held (a repeat a set
  // drops, a merged value): its link to this node becomes loose.
  void Loosen(const IYAMLValuePtr& child);

  // The Nodes property: items of a sequence by index.
  virtual IYAMLValuePtr GetNodes(int index);
  // True when the tag (or its resolved form) is the given short form, such as "!!int".
  bool IsTaggedAs(std::string_view shortForm) const;
  // Calls visit for every child a collection holds as a node; scalars it
  // holds as text (see TYAMLMember) are not visited.
  virtual void VisitChildNodes(const std::function<void(const IYAMLValuePtr&)>& visit) const;

protected:
  // The reference that holds this node, or null where none does (a scalar
  // never knows it).
  virtual IYAMLValuePtr LockSelf() { return nullptr; }
  // As LockSelf, raising std::bad_weak_ptr where there is none.
  IYAMLValuePtr SelfPtr();
  // Called by a collection before it lets go of child: clears the child's
  // parent link when it names this collection and the child lives on.
  void Unlink(const IYAMLValuePtr& child) const
  {
    // A child held only here goes with the reference.
    if (child.use_count() > 1)
      UnlinkShared(child);
  }
  // A new null node linked loosely to this one, which will not hold it.
  IYAMLValuePtr MakeLooseNull();

  // What few nodes carry, kept apart so that the many plain ones stay small.
  struct TExtras
  {
    std::string Tag;
    IYAMLTagInfoPtr TagInfo;
    std::string Comment;
    std::weak_ptr<IYAMLValue> LooseParent;
  };

  TYAMLValueType FValueType;
  std::string FRawValue;
  // Not owned; valid while set, as the parent clears it (see Unlink).
  TYAMLValue* FParent;
  std::unique_ptr<TExtras> FExtras;

  void ClearComment()
  {
    if (FExtras)
      FExtras->Comment.clear();
  }

private:
  // child, when it is a node of this library whose parent link names this
  // node; else null.
  TYAMLValue* ChildLinkedHere(const IYAMLValuePtr& child) const;
  void UnlinkShared(const IYAMLValuePtr& child) const;
  TExtras& Extras();
  void ApplyTagConversion();
};

// Raises when value holds container (or is it), so no collection ends up
// inside itself.
void CheckNotContained(const IYAMLValuePtr& value, const IYAMLValue* container);

} // namespace Kavlo::YAML
