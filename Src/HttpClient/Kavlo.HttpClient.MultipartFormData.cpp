/*
 * Writes a multipart/form-data body into one in-memory stream, part after part. Each part opens
 * with the boundary line and its Content-Disposition header, and the method that adds the part
 * finishes the headers and writes the content. Generate writes the closing boundary and gives the
 * stream away, and the null pointer left behind marks the generator as used up.
 */
#include "HttpClient/Kavlo.HttpClient.MultipartFormData.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Headers.h"
#include "HttpClient/Kavlo.HttpClient.MimeTypes.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace Kavlo::Http {

namespace {

constexpr std::string_view CRLF = "\r\n";

std::string EscapedName(std::string_view name)
{
  std::string escaped;
  escaped.reserve(name.size());
  for (const char c : name) {
    switch (c) {
    case '"':
      escaped += "%22";
      break;
    case '\r':
      escaped += "%0D";
      break;
    case '\n':
      escaped += "%0A";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

std::string NewBoundary()
{
  std::string digits;
  for (const char c : Platform::TGUID::NewGuid().ToString())
    if (c != '{' && c != '}' && c != '-')
      digits += c;
  return "-----------" + digits + "-----------";
}

} // namespace

TMultipartFormData::TMultipartFormData()
  : FBoundary(NewBoundary()),
    FData(std::make_shared<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary))
{}

// Leaves the Content-Disposition line open, so that the caller can append a filename before ending
// it.
std::ostream& TMultipartFormData::BeginPart(std::string_view name)
{
  if (!FData)
    throw Exception("The form data was already generated");
  // The line break before a boundary belongs to the boundary, not to the content before it, so it
  // is written here and not after each part.
  if (FHasParts)
    *FData << CRLF;
  FHasParts = true;
  *FData << "--" << FBoundary << CRLF << "Content-Disposition: form-data; name=\"" << EscapedName(name) << '"';
  return *FData;
}

void TMultipartFormData::AddField(std::string_view name, std::string_view value)
{
  // The first CRLF ends the open header line, the second makes the blank line that separates
  // headers from content.
  BeginPart(name) << CRLF << CRLF << value;
}

void TMultipartFormData::AddFile(std::string_view fieldName, const std::string& filePath, std::string_view contentType)
{
  // With an error code, a path that can't be examined yields false and the same "not found"
  // exception, not a filesystem_error.
  std::error_code error;
  if (!std::filesystem::is_regular_file(filePath, error))
    throw EArgumentException("File not found: " + filePath);
  std::ifstream file(filePath, std::ios::binary);
  if (!file)
    throw Exception("Cannot open file \"" + filePath + "\"");
  // Only the last path component is sent, so the local folder stays out of the body.
  AddStream(fieldName, file, contentType, std::filesystem::path(filePath).filename().string());
}

void CheckPartContentType(std::string_view fieldName, std::string_view contentType)
{
  if (!IsFieldValueText(contentType))
    throw EArgumentException("The content type of the form part \"" + EscapedName(fieldName) +
                             "\" holds a control character");
}

void TMultipartFormData::AddStream(std::string_view fieldName, std::istream& stream, std::string_view contentType,
                                   std::string_view fileName)
{
  // Checked before the part is begun, so a refused content type leaves the body as it was.
  CheckPartContentType(fieldName, contentType);
  std::ostream& part = BeginPart(fieldName);
  if (!fileName.empty())
    part << "; filename=\"" << EscapedName(fileName) << '"';
  // With neither a content type nor a file name, the lookup finds no extension and gives
  // "application/octet-stream".
  part << CRLF << "Content-Type: "
       << (contentType.empty() ? TMimeTypes::System().MimeTypeOf(fileName) : std::string(contentType)) << CRLF << CRLF;
  CopyStream(stream, part);
}

std::shared_ptr<std::istream> TMultipartFormData::Generate()
{
  if (!FData)
    throw Exception("The form data was already generated");
  *FData << CRLF << "--" << FBoundary << "--" << CRLF;
  FData->seekg(0);
  return std::exchange(FData, nullptr);
}

} // namespace Kavlo::Http
