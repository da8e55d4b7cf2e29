#pragma once

#include "YAML/Kavlo.YAML.h"

#include <memory>
#include <string>

// Documents with their %YAML version and %TAG directives, and the option
// objects of the writers and the parser. A host builds its own documents
// and directives with these classes, always through std::make_shared:
//   auto directives = TYAMLTagDirectives{std::make_shared<TYAMLTagDirective>("tag:example.com,2000:", "!e!")};
//   auto document = std::make_shared<TYAMLDocument>(root, TYAMLVersionDirective::YAML_1_1(), &directives);
namespace Kavlo::YAML {

// A "%YAML major.minor" directive; never changes once made.
class KAVLO_API TYAMLVersionDirective : public IYAMLVersionDirective
{
public:
  TYAMLVersionDirective(int major, int minor) : FMajor(major), FMinor(minor) {}
  static IYAMLVersionDirectivePtr YAML_1_1();
  static IYAMLVersionDirectivePtr YAML_1_2();

  int GetMajor() const override { return FMajor; }
  int GetMinor() const override { return FMinor; }
  std::string ToString() const override;
  // True when both are 1.1 or 1.2.
  bool IsCompatible(const IYAMLVersionDirectivePtr& other) const override;

private:
  int FMajor;
  int FMinor;
};

// A "%TAG handle prefix" directive; never changes once made.
class KAVLO_API TYAMLTagDirective : public IYAMLTagDirective
{
public:
  // The prefix first, then the handle ("!!", or a named handle such as "!e!").
  TYAMLTagDirective(std::string prefix, std::string handle) : FPrefix(std::move(prefix)), FHandle(std::move(handle)) {}

  const std::string& GetHandle() const override { return FHandle; }
  const std::string& GetPrefix() const override { return FPrefix; }
  // The handle, one blank and the prefix.
  std::string ToString() const override { return FHandle + " " + FPrefix; }

private:
  std::string FPrefix;
  std::string FHandle;
};

// The writers' options; TYAML::CreateWriterOptions makes one with the defaults.
class KAVLO_API TYAMLEmitOptions : public IYAMLEmitOptions
{
public:
  TYAMLEmitOptions() = default;

  TYAMLOutputFormat GetFormat() const override { return FFormat; }
  void SetFormat(TYAMLOutputFormat value) override { FFormat = value; }
  std::uint32_t GetIndentSize() const override { return FIndentSize; }
  // Values below 1 (read as signed 32-bit numbers) become 1.
  void SetIndentSize(std::uint32_t value) override;
  bool GetQuoteStrings() const override { return FQuoteStrings; }
  void SetQuoteStrings(bool value) override { FQuoteStrings = value; }
  bool GetEmitDocumentMarkers() const override { return FEmitDocumentMarkers; }
  void SetEmitDocumentMarkers(bool value) override { FEmitDocumentMarkers = value; }
  std::uint32_t GetMaxLineLength() const override { return FMaxLineLength; }
  // Values below 80 (read as signed 32-bit numbers) become 80.
  void SetMaxLineLength(std::uint32_t value) override;
  TYAMLEncoding GetEncoding() const override { return FEncoding; }
  void SetEncoding(TYAMLEncoding value) override { FEncoding = value; }
  bool GetWriteBOM() const override { return FWriteBOM; }
  void SetWriteBOM(bool value) override { FWriteBOM = value; }
  bool GetEmitTags() const override { return FEmitTags; }
  void SetEmitTags(bool value) override { FEmitTags = value; }
  bool GetEmitExplicitNull() const override { return FEmitExplicitNull; }
  void SetEmitExplicitNull(bool value) override { FEmitExplicitNull = value; }
  bool GetEmitTagDirectives() const override { return FEmitTagDirectives; }
  void SetEmitTagDirectives(bool value) override { FEmitTagDirectives = value; }
  bool GetEmitYAMLDirective() const override { return FEmitYAMLDirective; }
  void SetEmitYAMLDirective(bool value) override { FEmitYAMLDirective = value; }
  bool GetPrettyPrint() const override { return FPrettyPrint; }
  void SetPrettyPrint(bool value) override { FPrettyPrint = value; }
  TYAMLBlockScalarStyle GetBlockScalarStyle() const override { return FBlockScalarStyle; }
  void SetBlockScalarStyle(TYAMLBlockScalarStyle value) override { FBlockScalarStyle = value; }
  TYAMLBlockChompingIndicator GetBlockChompingIndicator() const override { return FBlockChompingIndicator; }
  void SetBlockChompingIndicator(TYAMLBlockChompingIndicator value) override { FBlockChompingIndicator = value; }
  IYAMLEmitOptionsPtr Clone() const override;

private:
  TYAMLOutputFormat FFormat = TYAMLOutputFormat::yofBlock;
  std::uint32_t FIndentSize = 2;
  bool FQuoteStrings = false;
  bool FEmitDocumentMarkers = false;
  std::uint32_t FMaxLineLength = 80;
  TYAMLEncoding FEncoding = TYAMLEncoding::yeUTF8;
  bool FWriteBOM = false;
  bool FEmitTags = true;
  bool FEmitExplicitNull = false;
  bool FEmitTagDirectives = false;
  bool FEmitYAMLDirective = false;
  bool FPrettyPrint = true;
  TYAMLBlockScalarStyle FBlockScalarStyle = TYAMLBlockScalarStyle::bssNone;
  TYAMLBlockChompingIndicator FBlockChompingIndicator = TYAMLBlockChompingIndicator::bciClip;
};

// The parser's options; TYAML::CreateParserOptions makes one with the defaults.
class KAVLO_API TYAMLParserOptions : public IYAMLParserOptions
{
public:
  TYAMLDuplicateKeyBehavior GetDuplicateKeyBehavior() const override { return FDuplicateKeyBehavior; }
  void SetDuplicateKeyBehavior(TYAMLDuplicateKeyBehavior value) override { FDuplicateKeyBehavior = value; }
  bool GetJSONMode() const override { return FJSONMode; }
  void SetJSONMode(bool value) override { FJSONMode = value; }

private:
  TYAMLDuplicateKeyBehavior FDuplicateKeyBehavior = TYAMLDuplicateKeyBehavior::dkOverwrite;
  bool FJSONMode = false;
};

// A root node with its %YAML version, %TAG directives and writer options;
// made with std::make_shared, as its writes hand themselves on.
class KAVLO_API TYAMLDocument : public IYAMLDocument, public std::enable_shared_from_this<TYAMLDocument>
{
public:
  // An empty sequence document.
  TYAMLDocument();
  // An empty root reads as null, an empty version as 1.2; the directives are
  // copied (the caller keeps its list). The writer leaves out the two
  // directives every document has ("!" and "!!" with their standard
  // prefixes), so a list needs only the document's own.
  TYAMLDocument(IYAMLValuePtr root, IYAMLVersionDirectivePtr version = nullptr,
                const TYAMLTagDirectives* tagDirectives = nullptr);

  IYAMLVersionDirectivePtr GetVersion() const override { return FYAMLVersion; }
  IYAMLEmitOptionsPtr GetOptions() const override { return FOptions; }
  IYAMLValuePtr GetRoot() const override { return FRoot; }
  bool GetIsMapping() const override { return FRoot->IsMapping(); }
  bool GetIsSequence() const override { return FRoot->IsSequence(); }
  bool GetIsSet() const override { return FRoot->IsSet(); }
  bool GetIsScalar() const override { return FRoot->IsScalar(); }
  bool GetIsNull() const override { return FRoot->IsNull(); }
  TYAMLTagDirectives& GetTagDirectives() override { return FTagDirectives; }
  void WriteToFile(const std::string& fileName) override;
  std::string ToYAMLString() override;
  IYAMLMappingPtr AsMapping() const override { return FRoot->AsMapping(); }
  IYAMLSequencePtr AsSequence() const override { return FRoot->AsSequence(); }
  IYAMLSetPtr AsSet() const override { return FRoot->AsSet(); }
  IYAMLSequencePtr Query(const std::string& path) override;
  bool QuerySingle(const std::string& path, IYAMLValuePtr& match) override;

private:
  IYAMLValuePtr FRoot;
  IYAMLEmitOptionsPtr FOptions;
  IYAMLVersionDirectivePtr FYAMLVersion;
  TYAMLTagDirectives FTagDirectives;
};

} // namespace Kavlo::YAML
