#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace Kavlo::Http {

// Extension to MIME type table: a built-in list, overridden by the entries of
// a mime.types file ("type ext1 ext2 ...", "#" comments).
class TMimeTypes
{
public:
  // The built-in list, then the file when it can be read (later entries win).
  explicit TMimeTypes(const std::string& mimeTypesFile);

  // The process-wide table over /etc/mime.types.
  static const TMimeTypes& System();

  // The type for the extension of fileName (from its last "."), without
  // regard to case; "application/octet-stream" when unknown.
  std::string MimeTypeOf(std::string_view fileName) const;

private:
  std::unordered_map<std::string, std::string> FTypes; // ".ext" -> type
};

} // namespace Kavlo::Http
