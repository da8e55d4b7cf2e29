#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"

#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {
class TEncoding;
class TStream;
} // namespace Kavlo::Platform

// The text project format's writer and its reader of whole texts.
namespace Kavlo {

struct TPropertyMeta;

// Backslash, double quote, plus, equals and greater-than each get a
// backslash before them.
std::string EscapeString(std::string_view text);
// The inverse of EscapeString.
std::string UnEscapeString(std::string text);
// The lines between CR LF, lone CR and lone LF breaks; a final break gives a
// last empty line.
std::vector<std::string_view> SplitTextLines(std::string_view text);

// Writes a project as text. An encoding left empty is the default file
// encoding; the text starts with the encoding's byte-order mark.
class IDSLWriter : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{C21EC4B2-AF97-4A06-89B3-BF9C1F1C6B71}");

  // The file is replaced only once the whole text is made.
  virtual void WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                           const Platform::TEncoding* encoding) = 0;
  virtual void WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                             const Platform::TEncoding* encoding) = 0;
};

using IDSLWriterPtr = std::shared_ptr<IDSLWriter>;

// Reads a project from its text. A text with syntax errors raises "Error
// parsing project. Errors Reported: " with one numbered line per error.
class IDSLReader : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D2B4B21A-B401-45D0-A02F-9B4C492AB291}");

  // From the stream's position to its end, its encoding detected.
  virtual IZBProjectPtr LoadFromStream(Platform::TStream& stream) = 0;
  virtual IZBProjectPtr LoadFromFile(const std::string& fileName) = 0;
  // What the last load could not read as written, one text each starting
  // with its line; whoever loads the project reports them.
  virtual std::vector<std::string> GetWarnings() = 0;
};

using IDSLReaderPtr = std::shared_ptr<IDSLReader>;

// Writes one block per object, one line per stored property, scripts as
// indented blocks and children inside their parent's block. The whole text
// is made in memory first. Values the format cannot carry (a NUL character,
// a custom property name with blanks or line breaks) and objects nested
// deeper than MaxObjectNesting raise an error naming them, so nothing is
// written that would read back otherwise.
class TDSLWriter final : public TWeakReferencedObject, public IDSLWriter, public ICustomPropertyWriter
{
public:
  void WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                   const Platform::TEncoding* encoding) override;
  void WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                     const Platform::TEncoding* encoding) override;
  void WriteProperty(const std::string& name, TCustomPropType propType, const std::string& value) override;

  // The bytes of the project's file in the encoding, mark included.
  std::string WriteToBytes(const IZBProjectPtr& project, const Platform::TEncoding* encoding);

private:
  void WriteObject(const ISerializablePtr& obj, bool isRoot);
  void WriteStoredProperties(TSerializableObject& obj, const std::vector<const TPropertyMeta*>& properties);
  void WriteProperty(const std::string& name, const std::string& value, bool isScript);
  void WriteScript(const std::string& name, std::string_view value);
  void WriteQuoted(const std::string& name, const std::string& escaped);
  void Line(std::string_view text);
  void Indent();

  std::string FText;
  int FIndent = 0;
  // How many objects deep the write is.
  int FObjectDepth = 0;
  TCryptoAlgorithm FCryptoAlgorithm = TCryptoAlgorithm::Blowfish;
};

class TDSLWriterFactory
{
public:
  TDSLWriterFactory() = delete;
  static IDSLWriterPtr CreateWriter();
};

class TDSLReaderFactory
{
public:
  TDSLReaderFactory() = delete;
  static IDSLReaderPtr CreateReader();
};

} // namespace Kavlo
