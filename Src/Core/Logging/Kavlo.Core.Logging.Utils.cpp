#include "Core/Logging/Kavlo.Core.Logging.Utils.h"

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

namespace {

bool IsAsciiAlphaNumeric(char32_t c)
{
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The base name without extension has each code point that keep refuses
// replaced by "_".
template <class TKeep>
std::string SanitiseWith(std::string_view AFileName, TKeep keep)
{
  const std::string name = Platform::ExtractFileName(AFileName);
  const std::string base = name.substr(0, name.size() - Platform::ExtractFileExt(name).size());
  std::string result = Platform::ExtractFilePath(AFileName);
  for (std::size_t pos = 0; pos < base.size();) {
    const std::size_t start = pos;
    const char32_t c = Platform::DecodeUtf8(base, pos);
    if (keep(c))
      result.append(base, start, pos - start);
    else
      result += '_';
  }
  return result;
}

} // namespace

std::string SanitiseText(std::string_view AFileName)
{
  return SanitiseWith(AFileName, [](char32_t c) { return IsAsciiAlphaNumeric(c) || c == ' ' || c == '-'; });
}

std::string SanitiseTextOld(std::string_view AFileName)
{
  return SanitiseWith(AFileName, IsAsciiAlphaNumeric);
}

std::string SanitiseLogFileName(std::string_view AFileName)
{
  return SanitiseText(AFileName) + Platform::ExtractFileExt(Platform::ExtractFileName(AFileName));
}

std::string SafeSQLString(std::string_view AText)
{
  std::string result = FastReplace(AText, "'", " ", true);
  result = FastReplace(result, "\"", " ", true);
  return FastReplace(result, "\r\n", " ", true);
}

bool IsZBLogArchiveDB(std::string_view AFileName)
{
  const std::string ext = Platform::Utf8LowerCase(Platform::ExtractFileExt(Platform::ExtractFileName(AFileName)));
  return ext == ".log5" || ext == ".log4";
}

} // namespace Kavlo
