/*
 * Maps a file name's extension to a MIME type through one hash table. The constructor fills it
 * from the built-in pairs and then from a mime.types file, and lookups only read it. Keys are
 * lower-case and start with the dot, so both the filling and the lookup have to bring extensions
 * into that form.
 */
#include "HttpClient/Kavlo.HttpClient.MimeTypes.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

namespace Kavlo::Http {

namespace {

// The constructor copies these keys as they stand, without lowering them, so a new entry must be
// written in lower case with its dot or no lookup will find it.
constexpr std::pair<std::string_view, std::string_view> BuiltInTypes[] = {
  {".txt", "text/plain"},
  {".log", "text/plain"},
  {".ini", "text/plain"},
  {".htm", "text/html"},
  {".xml", "text/xml"},
  {".xsl", "text/xml"},
  {".css", "text/css"},
  {".rtf", "text/richtext"},
  {".rtx", "text/richtext"},
  {".tsv", "text/tab-separated-values"},
  {".vcf", "text/x-vcard"},
  {".pdf", "application/pdf"},
  {".doc", "application/msword"},
  {".dot", "application/msword"},
  {".xls", "application/x-msexcel"},
  {".xla", "application/x-msexcel"},
  {".ppt", "application/vnd.ms-powerpoint"},
  {".pps", "application/vnd.ms-powerpoint"},
  {".exe", "application/octet-stream"},
  {".dll", "application/octet-stream"},
  {".bin", "application/octet-stream"},
  {".class", "application/octet-stream"},
  {".tar", "application/x-tar"},
  {".tgz", "application/x-compressed"},
  {".z", "application/x-compress"},
  {".zip", "multipart/x-zip"},
  {".jar", "application/java-archive"},
  {".ps", "application/postscript"},
  {".eps", "application/postscript"},
  {".ai", "application/postscript"},
  {".swf", "application/x-shockwave-flash"},
  {".latex", "application/x-latex"},
  {".tex", "application/x-tex"},
  {".dvi", "application/x-dvi"},
  {".hlp", "application/x-helpfile"},
  {".wri", "application/mswrite"},
  {".mdb", "application/x-msaccess"},
  {".crt", "application/x-x509-ca-cert"},
  {".der", "application/x-x509-ca-cert"},
  {".p12", "application/x-pkcs12"},
  {".pfx", "application/x-pkcs12"},
  {".gif", "image/gif"},
  {".png", "image/png"},
  {".jpg", "image/pjpeg"},
  {".jpeg", "image/pjpeg"},
  {".jpe", "image/pjpeg"},
  {".bmp", "image/x-windows-bmp"},
  {".ico", "image/x-icon"},
  {".tif", "image/x-tiff"},
  {".tiff", "image/x-tiff"},
  {".pbm", "image/x-portable-bitmap"},
  {".pgm", "image/x-portable-graymap"},
  {".ppm", "image/x-portable-pixmap"},
  {".xbm", "image/x-xbitmap"},
  {".xpm", "image/x-xpixmap"},
  {".wav", "audio/x-wav"},
  {".mid", "audio/midi"},
  {".midi", "audio/midi"},
  {".aif", "audio/x-aiff"},
  {".aiff", "audio/x-aiff"},
  {".au", "audio/basic"},
  {".snd", "audio/basic"},
  {".ra", "audio/x-pn-realaudio"},
  {".ram", "audio/x-pn-realaudio"},
  {".mp2", "video/x-mpeg"},
  {".mp3", "video/x-mpeg"},
  {".mpg", "video/mpeg"},
  {".mpeg", "video/mpeg"},
  {".mpe", "video/mpeg"},
  {".mov", "video/quicktime"},
  {".qt", "video/quicktime"},
  {".avi", "video/x-msvideo"},
  {".asf", "video/x-ms-asf"},
  {".wmv", "video/x-ms-wmv"},
  {".movie", "video/x-sgi-movie"},
  {".vrml", "model/vrml"},
  {".wrl", "model/vrml"},
  {".eml", "message/rfc822"},
  {".mht", "message/rfc822"},
};

// Changes only A to Z, by adding 32 ('P' is 80, 'p' is 112), so the result doesn't depend on the
// locale and UTF-8 bytes pass unchanged.
std::string LowerAscii(std::string_view text)
{
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

} // namespace

TMimeTypes::TMimeTypes(const std::string& mimeTypesFile)
{
  for (const auto& [extension, type] : BuiltInTypes)
    FTypes.insert_or_assign(std::string(extension), std::string(type));

  std::ifstream file(mimeTypesFile);
  std::string line;
  // When the file could not be opened, the first read fails and the built-in list stands alone.
  while (std::getline(file, line)) {
    // Without a "#" find gives npos, which erase would reject with an exception; capped at the
    // line's size, the call erases nothing.
    line.erase(std::min(line.find('#'), line.size()));
    std::istringstream words(line);
    std::string type;
    std::string extension;
    if (!(words >> type))
      continue;
    // One line can set several keys: "text/html html HTM" stores ".html" and ".htm". A type with
    // no extension after it stores nothing.
    while (words >> extension)
      FTypes.insert_or_assign("." + LowerAscii(extension), type);
  }
}

const TMimeTypes& TMimeTypes::System()
{
  // Built once, on the first call, even when several threads arrive together; later changes to the
  // file are not seen.
  static const TMimeTypes table("/etc/mime.types");
  return table;
}

std::string TMimeTypes::MimeTypeOf(std::string_view fileName) const
{
  // Without a slash, npos + 1 wraps to 0 and nothing is removed. Cutting the folders first keeps a
  // dot in "conf.d/readme" from being taken for an extension.
  fileName.remove_prefix(fileName.find_last_of('/') + 1);
  const std::size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    const auto found = FTypes.find(LowerAscii(fileName.substr(dot)));
    if (found != FTypes.end())
      return found->second;
  }
  return "application/octet-stream";
}

} // namespace Kavlo::Http
