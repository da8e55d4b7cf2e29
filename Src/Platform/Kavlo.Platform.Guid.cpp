/*
 * Makes, parses, prints and hashes GUIDs. New ones take 16 bytes from a per-thread pool that
 * FillFromKernel refills, then get their version and variant bits. Both parsers share ParseText
 * from the header and differ only in how they report failure.
 */
#include "Platform/Kavlo.Platform.Guid.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <random>
#include <sys/random.h>

namespace Kavlo::Platform {

namespace {

void FillFromKernel(std::uint8_t* bytes, std::size_t count)
{
  std::size_t filled = 0;
  while (filled < count) {
    // The call may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from filled and gives up only on other errors.
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got > 0)
      filled += static_cast<std::size_t>(got);
    else if (got < 0 && errno != EINTR)
      break;
  }
  if (filled < count) {
    // getrandom is missing only on very old kernels; fall back to the C++ source.
    std::random_device device;
    for (std::size_t i = filled; i < count; ++i)
      bytes[i] = static_cast<std::uint8_t>(device());
  }
}

// Random bytes for new GUIDs, drawn from the kernel a block at a time per
// thread. A forked child drops what the parent drew, so the two never hand
// out the same GUID.
class TRandomPool
{
public:
  TRandomPool()
  {
    // The static makes the registration happen once per process, not per thread. The handler runs
    // in the child on the thread that forked, the only one that exists there, so resetting its
    // pool is enough.
    static const int registered = pthread_atfork(nullptr, nullptr, [] { Current().FUsed = sizeof FBlock; });
    (void)registered;
  }

  static TRandomPool& Current()
  {
    thread_local TRandomPool pool;
    return pool;
  }

  void Take(std::uint8_t* bytes, std::size_t count)
  {
    // A remainder that is too small is dropped, and count must not exceed the block. With 16 bytes
    // per GUID, one fill serves 64.
    if (sizeof FBlock - FUsed < count) {
      FillFromKernel(FBlock, sizeof FBlock);
      FUsed = 0;
    }
    std::memcpy(bytes, FBlock + FUsed, count);
    FUsed += count;
  }

private:
  std::uint8_t FBlock[1024];
  // Starts as used up, so the first Take fills the block.
  std::size_t FUsed = sizeof FBlock;
};

// Writes the highest digit first with leading zeros and moves the caller's pointer on: 0x1A with 8
// digits gives "0000001A".
void AppendHex(char*& out, std::uint64_t value, int digits)
{
  static constexpr char Digits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    *out++ = Digits[(value >> shift) & 0xF];
}

} // namespace

std::optional<TGUID> TGUID::TryParse(std::string_view text)
{
  return ParseText(text);
}

TGUID TGUID::Parse(std::string_view text)
{
  if (std::optional<TGUID> guid = ParseText(text))
    return *guid;
  throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
}

TGUID TGUID::NewGuid()
{
  std::uint8_t bytes[16];
  TRandomPool::Current().Take(bytes, sizeof bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
  TGUID guid;
  // Joined highest byte first, so the version bits of byte 6 show as the first digit of the third
  // group.
  guid.D1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
    static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.D2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.D3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i)
    guid.D4[i] = bytes[8 + i];
  return guid;
}

std::string TGUID::ToString() const
{
  // Sized up front because the writes below go through a raw pointer: 32 digits, 4 dashes and 2
  // braces.
  std::string text(38, '\0');
  char* out = text.data();
  *out++ = '{';
  AppendHex(out, D1, 8);
  *out++ = '-';
  AppendHex(out, D2, 4);
  *out++ = '-';
  AppendHex(out, D3, 4);
  *out++ = '-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2)
      *out++ = '-';
    AppendHex(out, D4[i], 2);
  }
  *out = '}';
  return text;
}

std::string NewGUIDString()
{
  return TGUID::NewGuid().ToString();
}

std::size_t TGUIDHash::operator()(const TGUID& guid) const noexcept
{
  std::uint64_t high = static_cast<std::uint64_t>(guid.D1) << 32 | static_cast<std::uint64_t>(guid.D2) << 16 | guid.D3;
  std::uint64_t low = 0;
  for (std::uint8_t byte : guid.D4)
    low = low << 8 | byte;
  // Multiplying one half keeps GUIDs with equal halves from all cancelling to zero in the
  // exclusive or.
  return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ULL));
}

} // namespace Kavlo::Platform
