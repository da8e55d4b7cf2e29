/*
 * Entry points that turn YAML or JSON text into documents and write values or documents back out
 * as either format. Loading makes a reader over a string, stream or file, settles the options, and
 * runs a lexer and a parser over it. Writing builds a fresh writer for the call: a lone value uses
 * the given options or shared defaults, a document its own, and a list those of its first
 * document. Lists going to a stream or file pass through one sink, which has to be closed after
 * the last write.
 */
#include "YAML/Kavlo.YAML.h"

#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Lexer.h"
#include "YAML/Kavlo.YAML.Parser.h"
#include "YAML/Kavlo.YAML.StreamWriter.h"
#include "YAML/Kavlo.YAML.TagInfo.h"
#include "YAML/Kavlo.YAML.Writer.JSON.h"
#include "YAML/Kavlo.YAML.Writer.h"

namespace Kavlo::YAML {

namespace {

std::string PositionedMessage(std::string_view message, int line, int column)
{
  std::string text(message);
  text += " at line " + std::to_string(line) + ", column " + std::to_string(column);
  return text;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Callers without options of their own all get this one object.
const IYAMLParserOptionsPtr& SharedParserOptions()
{
  static const IYAMLParserOptionsPtr options = std::make_shared<TYAMLParserOptions>();
  return options;
}

const IYAMLEmitOptionsPtr& SharedWriterOptions()
{
  static const IYAMLEmitOptionsPtr options = std::make_shared<TYAMLEmitOptions>();
  return options;
}

// Both branches are lvalues of the same type, so a reference comes back and no pointer is copied.
// When options is set, the result is the argument itself and is valid only as long as that
// argument.
const IYAMLParserOptionsPtr& ParserOptionsOr(const IYAMLParserOptionsPtr& options)
{
  return options ? options : SharedParserOptions();
}

const IYAMLEmitOptionsPtr& WriterOptionsOr(const IYAMLEmitOptionsPtr& options)
{
  return options ? options : SharedWriterOptions();
}

// The options of a file load: JSON mode for a ".json" file, on a copy so the
// caller's options (and the shared defaults) stay as they are.
IYAMLParserOptionsPtr FileParserOptions(const std::string& fileName, const IYAMLParserOptionsPtr& options)
{
  const IYAMLParserOptionsPtr& given = ParserOptionsOr(options);
  const std::string_view extension = ".json";
  // The length test must come first: for a name shorter than five characters the subtraction would
  // wrap round and substr would throw. For "data.JSON" the offset is 9 - 5 = 4, and ".JSON"
  // matches because case is ignored.
  const bool isJSON = fileName.size() >= extension.size() &&
    SameTextIgnoringCase(std::string_view(fileName).substr(fileName.size() - extension.size()), extension);
  if (!isJSON || given->GetJSONMode())
    return given;
  // The copy starts from defaults and takes over only the duplicate key behavior. Another parser
  // setting that should survive a ".json" load has to be copied here too.
  auto copy = std::make_shared<TYAMLParserOptions>();
  copy->SetDuplicateKeyBehavior(given->GetDuplicateKeyBehavior());
  copy->SetJSONMode(true);
  return copy;
}

// text: the whole input, when the reader reads a string.
IYAMLDocumentPtr Load(IInputReaderPtr reader, const IYAMLParserOptionsPtr& options, std::string_view text = {})
{
  // The lexer takes over the reader, and the parser works on the lexer, so the lexer is declared
  // first and destroyed last. text is only a view, so its string must live until Parse returns.
  TYAMLLexer lexer(std::move(reader), options);
  TYAMLParser parser(lexer, options, text);
  return parser.Parse();
}

TYAMLDocuments LoadAll(IInputReaderPtr reader, const IYAMLParserOptionsPtr& options)
{
  TYAMLLexer lexer(std::move(reader), options);
  TYAMLParser parser(lexer, options);
  return parser.ParseAll();
}

IYAMLDocumentPtr DocumentWithRoot(IYAMLValuePtr root)
{
  return std::make_shared<TYAMLDocument>(std::move(root), nullptr, nullptr);
}

// The options several documents are written with: the first document's,
// with markers between documents when there are several.
IYAMLEmitOptionsPtr DocumentsOptions(const TYAMLDocuments& documents)
{
  // front() needs at least one document, so callers turn away an empty list first. The clone keeps
  // the marker change below out of the first document's own options.
  IYAMLEmitOptionsPtr options = documents.front()->GetOptions()->Clone();
  // A single document keeps its own marker setting. With two or more, markers are forced on, since
  // they show a reader where one document ends and the next begins.
  if (documents.size() > 1)
    options->SetEmitDocumentMarkers(true);
  return options;
}

// One writer serves the whole list, so later documents are written with the first one's options,
// not their own. The sink is closed here, so callers must not write to it afterwards.
void WriteDocumentsTo(TYAMLStreamWriter& sink, const TYAMLDocuments& documents)
{
  TYAMLWriterImpl writer(DocumentsOptions(documents));
  for (const IYAMLDocumentPtr& document : documents)
    writer.WriteDocument(document, sink);
  sink.Close();
}

} // namespace

// The base class gets the message with the position already in it, while line and column are also
// kept as numbers.
EYAMLParseException::EYAMLParseException(std::string_view message, int line, int column)
  : Exception(PositionedMessage(message, line, column)), FLine(line), FColumn(column)
{}

// Documents and options

IYAMLDocumentPtr TYAML::CreateMapping()
{
  return DocumentWithRoot(std::make_shared<TYAMLMapping>(nullptr, std::string_view()));
}

IYAMLDocumentPtr TYAML::CreateSequence()
{
  return DocumentWithRoot(std::make_shared<TYAMLSequence>(nullptr, std::string_view()));
}

IYAMLDocumentPtr TYAML::CreateSet()
{
  return DocumentWithRoot(std::make_shared<TYAMLSet>(nullptr, std::string_view()));
}

IYAMLParserOptionsPtr TYAML::CreateParserOptions()
{
  return std::make_shared<TYAMLParserOptions>();
}

IYAMLEmitOptionsPtr TYAML::CreateWriterOptions()
{
  return std::make_shared<TYAMLEmitOptions>();
}

IYAMLParserOptionsPtr TYAML::DefaultParserOptions()
{
  return SharedParserOptions();
}

// Hands out the shared object itself, not a copy. A setting changed through it applies to later
// writes that pass no options; CreateWriterOptions gives a separate object.
IYAMLEmitOptionsPtr TYAML::DefaultWriterOptions()
{
  return SharedWriterOptions();
}

// Loading

IYAMLDocumentPtr TYAML::LoadFromString(const std::string& text, const IYAMLParserOptionsPtr& options)
{
  // The string serves twice, as the reader's input and as the whole text given to the parser. It
  // is borrowed, so it must stay unchanged until the call returns.
  return Load(TInputReaderFactory::CreateFromBorrowedString(text), ParserOptionsOr(options), text);
}

IYAMLDocumentPtr TYAML::LoadFromStream(std::istream& stream, const IYAMLParserOptionsPtr& options)
{
  return Load(TInputReaderFactory::CreateFromStream(&stream), ParserOptionsOr(options));
}

IYAMLDocumentPtr TYAML::LoadFromFile(const std::string& fileName, const IYAMLParserOptionsPtr& options)
{
  // Unlike the string and stream loads, the file name has a say here: a ".json" ending turns on
  // JSON mode even when the caller passed no options.
  const IYAMLParserOptionsPtr fileOptions = FileParserOptions(fileName, options);
  return Load(TInputReaderFactory::CreateFromFile(fileName), fileOptions);
}

TYAMLDocuments TYAML::LoadAllFromString(const std::string& text, const IYAMLParserOptionsPtr& options)
{
  return LoadAll(TInputReaderFactory::CreateFromBorrowedString(text), ParserOptionsOr(options));
}

TYAMLDocuments TYAML::LoadAllFromStream(std::istream& stream, const IYAMLParserOptionsPtr& options)
{
  return LoadAll(TInputReaderFactory::CreateFromStream(&stream), ParserOptionsOr(options));
}

TYAMLDocuments TYAML::LoadAllFromFile(const std::string& fileName, const IYAMLParserOptionsPtr& options)
{
  const IYAMLParserOptionsPtr fileOptions = FileParserOptions(fileName, options);
  return LoadAll(TInputReaderFactory::CreateFromFile(fileName), fileOptions);
}

// YAML

std::string TYAML::WriteToString(const IYAMLValuePtr& value, const IYAMLEmitOptionsPtr& options)
{
  return TYAMLWriterImpl(WriterOptionsOr(options)).WriteToString(value);
}

void TYAML::WriteToStream(const IYAMLValuePtr& value, std::ostream& stream, const IYAMLEmitOptionsPtr& options)
{
  TYAMLWriterImpl(WriterOptionsOr(options)).WriteToStream(value, stream);
}

void TYAML::WriteToFile(const IYAMLValuePtr& value, const std::string& fileName, const IYAMLEmitOptionsPtr& options)
{
  TYAMLWriterImpl(WriterOptionsOr(options)).WriteToFile(value, fileName);
}

std::string TYAML::WriteToString(const IYAMLDocumentPtr& document)
{
  return TYAMLWriterImpl(document->GetOptions()).WriteToString(document);
}

void TYAML::WriteToStream(const IYAMLDocumentPtr& document, std::ostream& stream)
{
  TYAMLWriterImpl(document->GetOptions()).WriteToStream(document, stream);
}

void TYAML::WriteToFile(const IYAMLDocumentPtr& document, const std::string& fileName)
{
  TYAMLWriterImpl(document->GetOptions()).WriteToFile(document, fileName);
}

std::string TYAML::WriteToString(const TYAMLDocuments& documents)
{
  if (documents.empty())
    return {};
  TYAMLWriterImpl writer(DocumentsOptions(documents));
  std::string text;
  for (const IYAMLDocumentPtr& document : documents) {
    // The line break goes before each document but the first, so three documents are joined by two
    // breaks. Testing the text rather than an index also means that no break is added while
    // nothing has been written.
    if (!text.empty())
      text += "\r\n";
    text += writer.WriteToString(document);
  }
  return text;
}

void TYAML::WriteToStream(const TYAMLDocuments& documents, std::ostream& stream)
{
  if (documents.empty())
    return;
  const IYAMLEmitOptionsPtr options = DocumentsOptions(documents);
  TYAMLStreamWriter sink(stream, TYAMLStreamWriter::DefaultBufferSize, options->GetEncoding(), options->GetWriteBOM());
  WriteDocumentsTo(sink, documents);
}

void TYAML::WriteToFile(const TYAMLDocuments& documents, const std::string& fileName)
{
  // Returning before the sink is made means an empty list leaves the named file untouched.
  if (documents.empty())
    return;
  // Needed before the sink, which takes its encoding and byte order mark setting when constructed.
  // WriteDocumentsTo makes its own clone for the writer from the same first document.
  const IYAMLEmitOptionsPtr options = DocumentsOptions(documents);
  TYAMLStreamWriter sink(fileName, TYAMLStreamWriter::DefaultBufferSize, options->GetEncoding(),
                         options->GetWriteBOM());
  WriteDocumentsTo(sink, documents);
}

// JSON

std::string TYAML::WriteToJSONString(const IYAMLValuePtr& value, const IYAMLEmitOptionsPtr& options)
{
  return TJSONWriterImpl(WriterOptionsOr(options)).WriteToString(value);
}

void TYAML::WriteToJSONStream(const IYAMLValuePtr& value, std::ostream& stream, const IYAMLEmitOptionsPtr& options)
{
  TJSONWriterImpl(WriterOptionsOr(options)).WriteToStream(value, stream);
}

void TYAML::WriteToJSONFile(const IYAMLValuePtr& value, const std::string& fileName, const IYAMLEmitOptionsPtr& options)
{
  TJSONWriterImpl(WriterOptionsOr(options)).WriteToFile(value, fileName);
}

std::string TYAML::WriteToJSONString(const IYAMLDocumentPtr& document)
{
  return TJSONWriterImpl(document->GetOptions()).WriteToString(document);
}

void TYAML::WriteToJSONStream(const IYAMLDocumentPtr& document, std::ostream& stream)
{
  TJSONWriterImpl(document->GetOptions()).WriteToStream(document, stream);
}

void TYAML::WriteToJSONFile(const IYAMLDocumentPtr& document, const std::string& fileName)
{
  TJSONWriterImpl(document->GetOptions()).WriteToFile(document, fileName);
}

// Joins the documents as the elements of one JSON array, using the first document's options
// throughout. One document still gets its brackets, while an empty list gives an empty string.
std::string TYAML::WriteToJSONString(const TYAMLDocuments& documents)
{
  if (documents.empty())
    return {};
  TJSONWriterImpl writer(documents.front()->GetOptions());
  std::string text = "[";
  for (const IYAMLDocumentPtr& document : documents) {
    // The opening bracket alone has size 1, so no comma precedes the first element. For documents
    // 1 and 2 the text grows from "[" to "[1", then "[1," and "[1,2", before the closing bracket.
    if (text.size() > 1)
      text += ',';
    text += writer.WriteToString(document);
  }
  text += ']';
  return text;
}

void TYAML::WriteToJSONStream(const TYAMLDocuments& documents, std::ostream& stream)
{
  if (documents.empty())
    return;
  const IYAMLEmitOptionsPtr& options = documents.front()->GetOptions();
  // The last argument is fixed at false, so no byte order mark is asked for, whatever the options
  // say. The encoding still follows the first document.
  TYAMLStreamWriter sink(stream, TYAMLStreamWriter::DefaultBufferSize, options->GetEncoding(), false);
  // The array is built in memory as one string and handed over in a single write, unlike the YAML
  // lists, which go to the sink document by document.
  sink.Write(WriteToJSONString(documents));
  sink.Close();
}

// Follows the same path as the stream form, with the sink opened on a file name. An empty list
// returns before that, so no file is created or changed.
void TYAML::WriteToJSONFile(const TYAMLDocuments& documents, const std::string& fileName)
{
  if (documents.empty())
    return;
  const IYAMLEmitOptionsPtr& options = documents.front()->GetOptions();
  TYAMLStreamWriter sink(fileName, TYAMLStreamWriter::DefaultBufferSize, options->GetEncoding(), false);
  sink.Write(WriteToJSONString(documents));
  sink.Close();
}

} // namespace Kavlo::YAML
