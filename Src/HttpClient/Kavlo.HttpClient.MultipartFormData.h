#pragma once

#include "Platform/Kavlo.Platform.Interface.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace Kavlo::Http {

// Builds a multipart/form-data body from text fields, files and streams.
class IMultipartFormDataGenerator : public virtual Platform::IInterface
{
public:
  virtual std::string GetContentType() const = 0;
  virtual std::string GetBoundary() const = 0;
  virtual void AddField(std::string_view name, std::string_view value) = 0;
  // An empty content type is taken from the file's extension. A content type
  // holding a control character (a CR LF would add a header to the part) is
  // refused with EArgumentException naming the part, as by AddStream.
  virtual void AddFile(std::string_view fieldName, const std::string& filePath, std::string_view contentType) = 0;
  // Copies the whole stream from its start; no filename parameter when fileName is empty.
  virtual void AddStream(std::string_view fieldName, std::istream& stream, std::string_view contentType,
                         std::string_view fileName) = 0;
  // Closes the body and hands it over, positioned at its start; nothing can be added afterwards.
  virtual std::shared_ptr<std::istream> Generate() = 0;
};

using IMultipartFormDataGeneratorPtr = std::shared_ptr<IMultipartFormDataGenerator>;

// Raises EArgumentException naming the part when its content type holds a
// control character other than the tab.
void CheckPartContentType(std::string_view fieldName, std::string_view contentType);

// Quotes and line breaks in names and file names are written as %22, %0D and
// %0A, so a name can never end its header line.
class TMultipartFormData : public IMultipartFormDataGenerator
{
public:
  TMultipartFormData();

  std::string GetContentType() const override { return "multipart/form-data; boundary=" + FBoundary; }
  std::string GetBoundary() const override { return FBoundary; }
  void AddField(std::string_view name, std::string_view value) override;
  void AddFile(std::string_view fieldName, const std::string& filePath, std::string_view contentType) override;
  void AddStream(std::string_view fieldName, std::istream& stream, std::string_view contentType,
                 std::string_view fileName) override;
  std::shared_ptr<std::istream> Generate() override;

private:
  std::ostream& BeginPart(std::string_view name);

  std::string FBoundary;
  std::shared_ptr<std::stringstream> FData;
  bool FHasParts = false;
};

class TMultipartFormDataFactory
{
public:
  static IMultipartFormDataGeneratorPtr Create() { return std::make_shared<TMultipartFormData>(); }
};

} // namespace Kavlo::Http
