/*
 * Measures, copies and reads whole seekable streams, clearing old end-of-file flags first so that
 * a stream already read can be used again.
 */
#include "HttpClient/Kavlo.HttpClient.Streams.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <array>
#include <istream>
#include <ostream>

namespace Kavlo::Http {

std::int64_t StreamSize(std::istream& stream)
{
  // With a failure flag left set, tellg would return -1 and the seeks would do nothing.
  stream.clear();
  const std::streampos position = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.seekg(position);
  if (position < 0 || end < 0)
    throw Exception("The stream does not report its size");
  return static_cast<std::int64_t>(end);
}

void CopyStream(std::istream& source, std::ostream& target)
{
  source.clear();
  source.seekg(0);
  std::array<char, 32768> buffer;
  // The last read is usually short and ends the loop, so gcount tells how much to write: 40000
  // bytes go as 32768 and 7232.
  while (source) {
    source.read(buffer.data(), buffer.size());
    target.write(buffer.data(), source.gcount());
  }
  // End of file also sets the fail flag, so only bad() marks a source error here.
  if (source.bad() || !target)
    throw Exception("Stream read or write error");
  source.clear();
}

std::string ReadAll(std::istream& stream)
{
  std::string bytes(static_cast<std::size_t>(StreamSize(stream)), '\0');
  stream.clear();
  stream.seekg(0);
  stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(stream.gcount()) != bytes.size())
    throw Exception("Stream read error");
  return bytes;
}

} // namespace Kavlo::Http
