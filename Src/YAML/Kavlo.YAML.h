#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

// The interfaces, enumerations and exceptions of the YAML and JSON document
// library. Nodes, documents and options are handed out as std::shared_ptr.
namespace Kavlo::YAML {

using Platform::IInterface;
using Platform::TGUID;

// Days since 1899-12-30; the fraction is the time of day.
using Platform::TDateTime;

// A fixed-point amount with four decimals, held as the value times 10,000.
struct KAVLO_API TCurrency
{
  std::int64_t Scaled = 0;

  static constexpr TCurrency FromScaled(std::int64_t scaled) { return TCurrency{scaled}; }
  friend constexpr bool operator==(TCurrency, TCurrency) = default;
};

enum class TYAMLValueType : std::uint8_t {
  vtNull,
  vtBoolean,
  vtInteger,
  vtFloat,
  vtString,
  vtSequence,
  vtMapping,
  vtSet,
  vtTimestamp,
  vtAlias
};

enum class TYAMLTagType : std::uint8_t { ytStandard, ytGlobal, ytLocal, ytCustom, ytVerbatim, ytUnresolved };

enum class TYAMLOutputFormat : std::uint8_t { yofBlock, yofFlow, yofMixed };
enum class TYAMLBlockScalarStyle : std::uint8_t { bssNone, bssLiteral, bssFolded };
enum class TYAMLBlockChompingIndicator : std::uint8_t { bciClip, bciStrip, bciKeep };
enum class TYAMLDuplicateKeyBehavior : std::uint8_t { dkOverwrite, dkError };

// The text encodings the library reads and writes.
enum class TYAMLEncoding : std::uint8_t { yeUTF8, yeUTF16LE, yeUTF16BE };

class IYAMLTagInfo;
class IYAMLValue;
class IYAMLCollection;
class IYAMLSequence;
class IYAMLSet;
class IYAMLMapping;
class IYAMLVersionDirective;
class IYAMLTagDirective;
class IYAMLEmitOptions;
class IYAMLParserOptions;
class IYAMLDocument;

using IYAMLTagInfoPtr = std::shared_ptr<IYAMLTagInfo>;
using IYAMLValuePtr = std::shared_ptr<IYAMLValue>;
using IYAMLCollectionPtr = std::shared_ptr<IYAMLCollection>;
using IYAMLSequencePtr = std::shared_ptr<IYAMLSequence>;
using IYAMLSetPtr = std::shared_ptr<IYAMLSet>;
using IYAMLMappingPtr = std::shared_ptr<IYAMLMapping>;
using IYAMLVersionDirectivePtr = std::shared_ptr<IYAMLVersionDirective>;
using IYAMLTagDirectivePtr = std::shared_ptr<IYAMLTagDirective>;
using IYAMLEmitOptionsPtr = std::shared_ptr<IYAMLEmitOptions>;
using IYAMLParserOptionsPtr = std::shared_ptr<IYAMLParserOptions>;
using IYAMLDocumentPtr = std::shared_ptr<IYAMLDocument>;
using TYAMLTagDirectives = std::vector<IYAMLTagDirectivePtr>;

// A parse error with the 1-based line and column (in code points) where it
// was found; the message ends with that position.
class KAVLO_API EYAMLParseException : public Exception
{
public:
  EYAMLParseException(std::string_view message, int line, int column);

  // Where the error was found.
  int Line() const { return FLine; }
  int Column() const { return FColumn; }

private:
  int FLine;
  int FColumn;
};

// A malformed or failing path query.
class KAVLO_API EYAMLPathError : public Exception
{
public:
  using Exception::Exception;
};

class KAVLO_API IYAMLTagInfo : public virtual IInterface
{
public:
  // A parsed tag's kind and parts as written and as resolved; none raises.
  virtual TYAMLTagType GetTagType() const = 0;
  virtual const std::string& GetOriginalText() const = 0;
  virtual const std::string& GetResolvedTag() const = 0;
  virtual const std::string& GetHandle() const = 0;
  virtual const std::string& GetSuffix() const = 0;
  virtual const std::string& GetPrefix() const = 0;
  virtual bool IsStandardTag() const = 0;
  virtual bool IsGlobalTag() const = 0;
  virtual bool IsLocalTag() const = 0;
  virtual bool IsCustomTag() const = 0;
  virtual bool IsVerbatimTag() const = 0;
  virtual bool IsUnresolved() const = 0;
  virtual bool AreEqual(const IYAMLTagInfoPtr& other) const = 0;
  virtual std::string ToString() const = 0;
};

class KAVLO_API IYAMLValue : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{EE9C4727-863F-4B7E-9331-A51E78E51068}");

  // The node's comment, tag, parent (nullptr for a root) and text as read.
  // None raises.
  virtual const std::string& GetComment() const = 0;
  virtual void SetComment(const std::string& value) = 0;
  virtual const std::string& GetTag() const = 0;
  virtual IYAMLTagInfoPtr GetTagInfo() const = 0;
  virtual IYAMLValuePtr GetParent() const = 0;
  virtual const std::string& GetRawValue() const = 0;
  virtual TYAMLValueType GetValueType() const = 0;
  // The member of a mapping under key (the Values property).
  // A new null node for a missing key; raises Exception on a node that is no
  // mapping.
  virtual IYAMLValuePtr GetValue(const std::string& key) = 0;
  // The items of a collection; 0 for a scalar.
  virtual int GetCount() const = 0;
  // The node's kind. None raises.
  virtual bool IsNull() const = 0;
  virtual bool IsBoolean() const = 0;
  virtual bool IsInteger() const = 0;
  virtual bool IsFloat() const = 0;
  virtual bool IsString() const = 0;
  virtual bool IsSequence() const = 0;
  virtual bool IsMapping() const = 0;
  virtual bool IsSet() const = 0;
  virtual bool IsScalar() const = 0;
  virtual bool IsAlias() const = 0;
  virtual bool IsTimeStamp() const = 0;
  virtual bool IsNumeric() const = 0;
  // The value as that kind; each raises Exception on a node of another kind,
  // EConvertError for an integer beyond the type's range. AsString gives the
  // text as read ("" for null) and never raises.
  virtual bool AsBoolean() const = 0;
  virtual std::int64_t AsInteger() const = 0;
  virtual double AsFloat() const = 0;
  virtual TCurrency AsCurrency() const = 0;
  virtual std::string AsString() const = 0;
  virtual IYAMLSequencePtr AsSequence() = 0;
  virtual IYAMLMappingPtr AsMapping() = 0;
  virtual IYAMLCollectionPtr AsCollection() = 0;
  virtual IYAMLSetPtr AsSet() = 0;
  virtual TDateTime AsLocalDateTime() const = 0;
  virtual TDateTime AsUTCDateTime() const = 0;
  // The node's text for messages.
  virtual std::string ToString() const = 0;
  // False with a new null node for a missing key; raises Exception on a node
  // that is no mapping.
  virtual bool TryGetValue(const std::string& key, IYAMLValuePtr& value) = 0;
  // Replace or drop the tag; the node's value is not checked against it.
  virtual void SetTag(const std::string& value) = 0;
  virtual void SetTagInfo(const IYAMLTagInfoPtr& value) = 0;
  virtual void ClearTag() = 0;
};

// The library's own road from a collection to its children; it extends the
// node interface, so that a node needs no table pointer of its own for it.
class KAVLO_API IYAMLValuePrivate : public virtual IYAMLValue
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B6122037-9063-45C4-BD6F-279583AA4576}");

  // Detaches the node from its parent.
  virtual void ClearParent() = 0;
};

class KAVLO_API IYAMLCollection : public virtual IYAMLValue
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9FAE91CC-6945-4D51-882F-EBA0EEF6F7DB}");

  virtual bool GetHasComments() const = 0;
  // The comment lines; made on first call.
  virtual Platform::TStringList& GetComments() = 0;
  // Copies the lines; an empty pointer releases the list.
  virtual void SetComments(const Platform::TStringList* strings) = 0;
  virtual void AddComment(const std::string& text) = 0;
  virtual void ClearComments() = 0;
  // Removes every item.
  virtual void Clear() = 0;
  // The nodes a path expression selects from this collection.
  // A malformed or failing path raises EYAMLPathError.
  virtual IYAMLSequencePtr Query(const std::string& path) = 0;
  // The first node the path selects; false with a new null node when none.
  virtual bool QuerySingle(const std::string& path, IYAMLValuePtr& match) = 0;
};

class KAVLO_API IYAMLSequence : public virtual IYAMLCollection
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{CDBF0300-5E70-45A7-97B7-BA268F1C57E8}");

  // A new parented null node when index lies outside the items.
  virtual IYAMLValuePtr GetItem(int index) = 0;

  // The item as that kind: raise EArgumentOutOfRangeException outside the
  // items, and as IYAMLValue's As... for an item of another kind.
  virtual std::string GetString(int index) = 0;
  virtual std::int32_t GetInt(int index) = 0;
  virtual std::int64_t GetLong(int index) = 0;
  virtual std::uint64_t GetULong(int index) = 0;
  virtual double GetFloat(int index) = 0;
  virtual TCurrency GetCurrency(int index) = 0;
  virtual TDateTime GetDateTime(int index) = 0;
  virtual TDateTime GetUtcDateTime(int index) = 0;
  virtual bool GetBool(int index) = 0;
  virtual IYAMLSequencePtr GetArray(int index) = 0;
  virtual IYAMLMappingPtr GetObj(int index) = 0;

  // Replace an item: raise EArgumentOutOfRangeException outside the items,
  // EArgumentNilException for an empty collection pointer and Exception for a
  // collection that holds this one.
  virtual void SetString(int index, const std::string& value) = 0;
  virtual void SetInt(int index, std::int32_t value) = 0;
  virtual void SetLong(int index, std::int64_t value) = 0;
  virtual void SetULong(int index, std::uint64_t value) = 0;
  virtual void SetFloat(int index, double value) = 0;
  virtual void SetCurrency(int index, TCurrency value) = 0;
  virtual void SetDateTime(int index, TDateTime value) = 0;
  virtual void SetUtcDateTime(int index, TDateTime value) = 0;
  virtual void SetBool(int index, bool value) = 0;
  virtual void SetArray(int index, const IYAMLSequencePtr& value) = 0;
  virtual void SetObject(int index, const IYAMLMappingPtr& value) = 0;

  // Append an item and answer it. A tag the value does not fit ("!!int" on a
  // text) raises Exception; an empty value pointer EArgumentNilException.
  virtual void AddValue(const IYAMLValuePtr& value) = 0;
  virtual IYAMLValuePtr AddValue(bool item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(bool item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::int32_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::int32_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::uint32_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::uint32_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::int64_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::int64_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::uint64_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(std::uint64_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(float item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(float item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(double item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(double item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddCurrencyValue(TCurrency value, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddCurrencyValue(TCurrency value, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(const std::string& text, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(const std::string& text, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddValue(TDateTime value, bool isUTC, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddValue(TDateTime value, bool isUTC, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLMappingPtr AddMapping(const std::string& tag) = 0;
  virtual IYAMLMappingPtr AddMapping(const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLSequencePtr AddSequence(const std::string& tag) = 0;
  virtual IYAMLSequencePtr AddSequence(const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLSetPtr AddSet(const std::string& tag) = 0;
  virtual IYAMLSetPtr AddSet(const IYAMLTagInfoPtr& tag) = 0;

  // A text literal is text, not a Boolean.
  IYAMLValuePtr AddValue(const char* text, const std::string& tag) { return AddValue(std::string(text), tag); }
};

class KAVLO_API IYAMLSet : public virtual IYAMLSequence
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1FEADB99-E4A3-449F-8F15-9FCEE61DDFA2}");
};

class KAVLO_API IYAMLMapping : public virtual IYAMLCollection
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{536225FF-85BF-41EB-B1D1-6E96665EC6E0}");

  // Raises EArgumentOutOfRangeException outside the entries.
  virtual const std::string& GetKey(int index) const = 0;

  // Typed getters store a default of their own kind under a missing key.
  // An entry of another kind raises as IYAMLValue's As... does.
  virtual std::string GetObjectString(const std::string& key) = 0;
  virtual std::int32_t GetObjectInt(const std::string& key) = 0;
  virtual std::int64_t GetObjectLong(const std::string& key) = 0;
  virtual std::uint64_t GetObjectULong(const std::string& key) = 0;
  virtual double GetObjectFloat(const std::string& key) = 0;
  virtual TCurrency GetObjectCurrency(const std::string& key) = 0;
  virtual TDateTime GetObjectDateTime(const std::string& key) = 0;
  virtual TDateTime GetObjectUtcDateTime(const std::string& key) = 0;
  virtual bool GetObjectBool(const std::string& key) = 0;
  virtual IYAMLSequencePtr GetArray(const std::string& key) = 0;
  virtual IYAMLMappingPtr GetObj(const std::string& key) = 0;

  // Add or replace the entry; SetArray and SetObject raise
  // EArgumentNilException for an empty pointer.
  virtual void SetObjectString(const std::string& key, const std::string& value) = 0;
  virtual void SetObjectInt(const std::string& key, std::int32_t value) = 0;
  virtual void SetObjectLong(const std::string& key, std::int64_t value) = 0;
  virtual void SetObjectULong(const std::string& key, std::uint64_t value) = 0;
  virtual void SetObjectFloat(const std::string& key, double value) = 0;
  virtual void SetObjectCurrency(const std::string& key, TCurrency value) = 0;
  virtual void SetObjectDateTime(const std::string& key, TDateTime value) = 0;
  virtual void SetObjectUtcDateTime(const std::string& key, TDateTime value) = 0;
  virtual void SetObjectBool(const std::string& key, bool value) = 0;
  virtual void SetArray(const std::string& key, const IYAMLSequencePtr& value) = 0;
  virtual void SetObject(const std::string& key, const IYAMLMappingPtr& value) = 0;

  // Add or replace the entry and answer its node; a tag the value does not
  // fit raises Exception.
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, bool item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, bool item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::int32_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::int32_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint32_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint32_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::int64_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::int64_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint64_t item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint64_t item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, float item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, float item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, double item, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, double item, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetCurrencyValue(const std::string& key, TCurrency value, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetCurrencyValue(const std::string& key, TCurrency value, const IYAMLTagInfoPtr& tag) = 0;
  // An empty text makes a null node.
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, const std::string& text, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, const std::string& text, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, TDateTime value, bool isUTC, const std::string& tag) = 0;
  virtual IYAMLValuePtr AddOrSetValue(const std::string& key, TDateTime value, bool isUTC,
                                      const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLSequencePtr AddOrSetSequence(const std::string& key, const std::string& tag) = 0;
  virtual IYAMLSequencePtr AddOrSetSequence(const std::string& key, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLMappingPtr AddOrSetMapping(const std::string& key, const std::string& tag) = 0;
  virtual IYAMLMappingPtr AddOrSetMapping(const std::string& key, const IYAMLTagInfoPtr& tag) = 0;
  virtual IYAMLSetPtr AddOrSetSet(const std::string& key, const std::string& tag) = 0;
  virtual IYAMLSetPtr AddOrSetSet(const std::string& key, const IYAMLTagInfoPtr& tag) = 0;

  // The mapping has an entry of that key. Never raise.
  virtual bool ContainsKey(const std::string& key) const = 0;
  virtual bool Contains(const std::string& key) const = 0;

  // A text literal is text, not a Boolean.
  IYAMLValuePtr AddOrSetValue(const std::string& key, const char* text, const std::string& tag)
  {
    return AddOrSetValue(key, std::string(text), tag);
  }
};

// The parser's road into a mapping.
class KAVLO_API IYAMLMappingPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F14352DD-0C83-4BDE-988B-C007D0FE93AC}");

  // Adds or replaces an entry, and merges another mapping's entries (a
  // "<<" merge key).
  virtual void AddOrSetValue(const std::string& key, const IYAMLValuePtr& value) = 0;
  virtual void MergeMapping(const IYAMLMappingPtr& mapping) = 0;
};

class KAVLO_API IYAMLVersionDirective : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{04670ED9-67B1-44D2-8A05-BDC10E5DB8E6}");

  // The "%YAML major.minor" directive; compatible when both are 1.1 or 1.2.
  virtual int GetMajor() const = 0;
  virtual int GetMinor() const = 0;
  virtual std::string ToString() const = 0;
  virtual bool IsCompatible(const IYAMLVersionDirectivePtr& other) const = 0;
};

class KAVLO_API IYAMLTagDirective : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{2EF8BB4C-6772-41EA-B1F6-817F57F24657}");

  // The "%TAG handle prefix" directive.
  virtual const std::string& GetHandle() const = 0;
  virtual const std::string& GetPrefix() const = 0;
  virtual std::string ToString() const = 0;
};

class KAVLO_API IYAMLEmitOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{22849B1C-084B-4D9D-A0B8-205AD03C4F37}");

  // How a writer lays the text out; plain settings, none raises.
  virtual TYAMLOutputFormat GetFormat() const = 0;
  virtual void SetFormat(TYAMLOutputFormat value) = 0;
  virtual std::uint32_t GetIndentSize() const = 0;
  virtual void SetIndentSize(std::uint32_t value) = 0;
  virtual bool GetQuoteStrings() const = 0;
  virtual void SetQuoteStrings(bool value) = 0;
  virtual bool GetEmitDocumentMarkers() const = 0;
  virtual void SetEmitDocumentMarkers(bool value) = 0;
  virtual std::uint32_t GetMaxLineLength() const = 0;
  virtual void SetMaxLineLength(std::uint32_t value) = 0;
  virtual TYAMLEncoding GetEncoding() const = 0;
  virtual void SetEncoding(TYAMLEncoding value) = 0;
  virtual bool GetWriteBOM() const = 0;
  virtual void SetWriteBOM(bool value) = 0;
  virtual bool GetEmitTags() const = 0;
  virtual void SetEmitTags(bool value) = 0;
  virtual bool GetEmitExplicitNull() const = 0;
  virtual void SetEmitExplicitNull(bool value) = 0;
  virtual bool GetEmitTagDirectives() const = 0;
  virtual void SetEmitTagDirectives(bool value) = 0;
  virtual bool GetEmitYAMLDirective() const = 0;
  virtual void SetEmitYAMLDirective(bool value) = 0;
  virtual bool GetPrettyPrint() const = 0;
  virtual void SetPrettyPrint(bool value) = 0;
  virtual TYAMLBlockScalarStyle GetBlockScalarStyle() const = 0;
  virtual void SetBlockScalarStyle(TYAMLBlockScalarStyle value) = 0;
  virtual TYAMLBlockChompingIndicator GetBlockChompingIndicator() const = 0;
  virtual void SetBlockChompingIndicator(TYAMLBlockChompingIndicator value) = 0;
  // An independent copy.
  virtual IYAMLEmitOptionsPtr Clone() const = 0;
};

class KAVLO_API IYAMLParserOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{193CE904-9AE9-4B02-9F76-58C739C1366D}");

  // A duplicate key replaces the entry or fails the parse; JSON mode reads
  // JSON's grammar. Plain settings, none raises.
  virtual TYAMLDuplicateKeyBehavior GetDuplicateKeyBehavior() const = 0;
  virtual void SetDuplicateKeyBehavior(TYAMLDuplicateKeyBehavior value) = 0;
  virtual bool GetJSONMode() const = 0;
  virtual void SetJSONMode(bool value) = 0;
};

class KAVLO_API IYAMLDocument : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8DEC7D6E-20D7-4312-B527-3C6921D640D8}");

  // The document's directive, writer options, root and the root's kind.
  // None raises.
  virtual IYAMLVersionDirectivePtr GetVersion() const = 0;
  virtual IYAMLEmitOptionsPtr GetOptions() const = 0;
  virtual IYAMLValuePtr GetRoot() const = 0;
  virtual bool GetIsMapping() const = 0;
  virtual bool GetIsSequence() const = 0;
  virtual bool GetIsSet() const = 0;
  virtual bool GetIsScalar() const = 0;
  virtual bool GetIsNull() const = 0;
  // The document's tag directives; made empty on first call.
  virtual TYAMLTagDirectives& GetTagDirectives() = 0;
  // Writes the document as YAML with its own options.
  // Raises Exception naming the file when it cannot be written, and for a
  // collection that holds itself.
  virtual void WriteToFile(const std::string& fileName) = 0;
  virtual std::string ToYAMLString() = 0;
  // The root as that kind; raise Exception for a root of another kind.
  virtual IYAMLMappingPtr AsMapping() const = 0;
  virtual IYAMLSequencePtr AsSequence() const = 0;
  virtual IYAMLSetPtr AsSet() const = 0;
  // Path queries from the root.
  virtual IYAMLSequencePtr Query(const std::string& path) = 0;
  virtual bool QuerySingle(const std::string& path, IYAMLValuePtr& match) = 0;
};

using TYAMLDocuments = std::vector<IYAMLDocumentPtr>;

// The library's front door: documents and options, loading YAML or JSON, and
// writing values and documents as YAML or JSON. An empty options pointer
// stands for the shared defaults.
class KAVLO_API TYAML
{
public:
  // New documents whose root is an empty mapping, sequence or set.
  static IYAMLDocumentPtr CreateMapping();
  static IYAMLDocumentPtr CreateSequence();
  static IYAMLDocumentPtr CreateSet();
  // New options with the defaults.
  static IYAMLParserOptionsPtr CreateParserOptions();
  static IYAMLEmitOptionsPtr CreateWriterOptions();
  // The shared default objects themselves.
  static IYAMLParserOptionsPtr DefaultParserOptions();
  static IYAMLEmitOptionsPtr DefaultWriterOptions();

  // A ".json" file (any case) is read in JSON mode; the options given, and
  // the shared defaults, are left as they are.
  // The loads raise EYAMLParseException with the position for text that is no
  // valid YAML (or JSON), and Exception naming a file that cannot be read.
  // One document is read whole: text after its root raises, unless a "---"
  // line starts a further document, which is then not read. The load-all
  // calls give every document; after a flow collection root, a flow
  // collection opening a later line is a further document without "---"
  // (JSON lines: one object or array a line).
  static IYAMLDocumentPtr LoadFromString(const std::string& text, const IYAMLParserOptionsPtr& options = nullptr);
  static IYAMLDocumentPtr LoadFromStream(std::istream& stream, const IYAMLParserOptionsPtr& options = nullptr);
  static IYAMLDocumentPtr LoadFromFile(const std::string& fileName, const IYAMLParserOptionsPtr& options = nullptr);
  static TYAMLDocuments LoadAllFromString(const std::string& text, const IYAMLParserOptionsPtr& options = nullptr);
  static TYAMLDocuments LoadAllFromStream(std::istream& stream, const IYAMLParserOptionsPtr& options = nullptr);
  static TYAMLDocuments LoadAllFromFile(const std::string& fileName, const IYAMLParserOptionsPtr& options = nullptr);

  // The writes raise Exception naming a file or stream that cannot be
  // written, and for a collection that holds itself.
  static std::string WriteToString(const IYAMLValuePtr& value, const IYAMLEmitOptionsPtr& options = nullptr);
  static void WriteToStream(const IYAMLValuePtr& value, std::ostream& stream,
                            const IYAMLEmitOptionsPtr& options = nullptr);
  static void WriteToFile(const IYAMLValuePtr& value, const std::string& fileName,
                          const IYAMLEmitOptionsPtr& options = nullptr);
  // A document with its own options.
  static std::string WriteToString(const IYAMLDocumentPtr& document);
  static void WriteToStream(const IYAMLDocumentPtr& document, std::ostream& stream);
  static void WriteToFile(const IYAMLDocumentPtr& document, const std::string& fileName);
  // Documents with the first one's options, each between markers when there
  // are several; an empty list writes nothing (and creates no file).
  static std::string WriteToString(const TYAMLDocuments& documents);
  static void WriteToStream(const TYAMLDocuments& documents, std::ostream& stream);
  static void WriteToFile(const TYAMLDocuments& documents, const std::string& fileName);

  static std::string WriteToJSONString(const IYAMLValuePtr& value, const IYAMLEmitOptionsPtr& options = nullptr);
  static void WriteToJSONStream(const IYAMLValuePtr& value, std::ostream& stream,
                                const IYAMLEmitOptionsPtr& options = nullptr);
  static void WriteToJSONFile(const IYAMLValuePtr& value, const std::string& fileName,
                              const IYAMLEmitOptionsPtr& options = nullptr);
  static std::string WriteToJSONString(const IYAMLDocumentPtr& document);
  static void WriteToJSONStream(const IYAMLDocumentPtr& document, std::ostream& stream);
  static void WriteToJSONFile(const IYAMLDocumentPtr& document, const std::string& fileName);
  // One JSON array of every document's root; never a byte-order mark.
  static std::string WriteToJSONString(const TYAMLDocuments& documents);
  static void WriteToJSONStream(const TYAMLDocuments& documents, std::ostream& stream);
  static void WriteToJSONFile(const TYAMLDocuments& documents, const std::string& fileName);
};

} // namespace Kavlo::YAML
