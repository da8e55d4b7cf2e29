/*
 * Writes a project as plain XML or as KVXML in two stages: a helper builds the whole document in
 * memory, then the public method saves it to a file or a stream. Both formats turn a failed stage
 * into an exception carrying the writer's last error. A returned writer therefore already holds a
 * complete document.
 */
#include "Core/Project/Kavlo.Core.Project.Writer.XML.h"

#include "Core/Project/Kavlo.Core.Project.Utils.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

namespace {

[[noreturn]] void RaiseWriteFailed(const std::string& reason)
{
  throw Exception("The project could not be written: " + reason);
}

std::shared_ptr<TXMLWriter> WrittenXML(const IZBProjectPtr& project, bool prettyFormat)
{
  const auto writer = std::make_shared<TXMLWriter>();
  // A failed build raises here, before the callers touch the file or the stream.
  if (!writer->WriteProject(project))
    RaiseWriteFailed(writer->LastError());
  writer->SetPrettyFormat(prettyFormat);
  return writer;
}

std::shared_ptr<TKVXMLWriter> WrittenKVXML(const IZBProjectPtr& project, bool prettyFormat)
{
  const auto writer = std::make_shared<TKVXMLWriter>(false);
  // A saved project keeps its secrets: only an export masks them.
  writer->SetMaskEncrypted(false);
  if (!writer->WriteRootObject(InterfaceCast<ISerializable>(project)))
    RaiseWriteFailed(writer->LastError());
  // The mark needs the document element, so it is set after the root object is written and before
  // anything is saved.
  writer->GetXMLDocument()->DocumentElement().SetAttribute(KVXMLGenerationAttribute,
                                                           KVXMLGenerationText(cCurrentProjectFileVersion));
  writer->SetPrettyFormat(prettyFormat);
  return writer;
}

} // namespace

bool TXMLProjectWriter::WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                                    const Platform::TEncoding* /*encoding*/)
{
  const auto writer = WrittenXML(project, true);
  // Whatever extension the caller passes is replaced, so the file written can differ from the name
  // given. Files are always written in pretty format.
  if (!writer->WriteToFile(Platform::ChangeFileExt(fileName, ".qvx5")))
    RaiseWriteFailed(writer->LastError());
  return true;
}

bool TXMLProjectWriter::WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                                      const Platform::TEncoding* /*encoding*/, bool prettyFormat)
{
  const auto writer = WrittenXML(project, prettyFormat);
  // Output starts at the beginning of the stream, wherever the caller left it. The move comes
  // after the build, so a failed build leaves the position as it was.
  stream.SetPosition(0);
  if (!writer->WriteToStream(stream))
    RaiseWriteFailed(writer->LastError());
  return true;
}

bool TKVXMLProjectWriter::WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                                      const Platform::TEncoding* /*encoding*/)
{
  const auto writer = WrittenKVXML(project, true);
  // The name is used as given, unlike in the XML writer, which sets its own extension.
  if (!writer->SaveFile(fileName))
    RaiseWriteFailed(writer->LastError());
  return true;
}

bool TKVXMLProjectWriter::WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                                        const Platform::TEncoding* /*encoding*/, bool prettyFormat)
{
  const auto writer = WrittenKVXML(project, prettyFormat);
  stream.SetPosition(0);
  if (!writer->SaveToStream(stream))
    RaiseWriteFailed(writer->LastError());
  return true;
}

} // namespace Kavlo
