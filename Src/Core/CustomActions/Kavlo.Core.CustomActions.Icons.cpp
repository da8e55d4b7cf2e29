/*
 * Turns icon text into a picture in two steps: the text becomes the bytes of a bitmap file, and
 * DecodeBitmapFile checks those bytes and unpacks them into 32-bit pixels, top row first. A
 * failure in either step ends in the same blank icon, so callers get a picture for bad text too.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Icons.h"

#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Kavlo {

namespace {

constexpr int BlankSize = 16;
constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr int MaxSide = 1024;

std::uint32_t ReadLE(const std::string& bytes, std::size_t at, std::size_t size)
{
  // Lowest byte first: 36 00 00 00 in hexadecimal gives 54. The cast to unsigned char keeps bytes
  // of 0x80 and above from being sign-extended. The caller must make sure that at + size lies
  // within bytes.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// Rows are stored bottom-up (top-down for a negative height), each padded
// to four bytes; pixels as blue, green, red (and alpha).
std::optional<TActionBitmap> DecodeBitmapFile(const std::string& bytes)
{
  // The size test comes first because the header reads below use fixed offsets, which all fall
  // inside these 54 bytes.
  if (bytes.size() < FileHeaderSize + InfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
    return std::nullopt;
  const std::size_t pixelOffset = ReadLE(bytes, 10, 4);
  const auto width = static_cast<std::int32_t>(ReadLE(bytes, 18, 4));
  const auto height = static_cast<std::int32_t>(ReadLE(bytes, 22, 4));
  const std::uint32_t bitsPerPixel = ReadLE(bytes, 28, 2);
  const std::uint32_t compression = ReadLE(bytes, 30, 4);
  const bool topDown = height < 0;
  // Wide enough to negate the least height.
  const std::int64_t storedRows = topDown ? -std::int64_t{height} : height;
  // The side limit also bounds the memory taken below to 1024 by 1024 pixels, whatever the header
  // claims.
  if (width <= 0 || width > MaxSide || storedRows <= 0 || storedRows > MaxSide || compression != 0 ||
      (bitsPerPixel != 24 && bitsPerPixel != 32))
    return std::nullopt;
  const auto rows = static_cast<int>(storedRows);
  const std::size_t pixelBytes = bitsPerPixel / 8;
  // Rounds up to a multiple of four: 5 pixels of 3 bytes make 15, and (15 + 3) / 4 * 4 is 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * pixelBytes + 3) / 4 * 4;
  // The first test keeps the subtraction from wrapping below zero; dividing counts the whole rows
  // that are present.
  if (pixelOffset > bytes.size() || (bytes.size() - pixelOffset) / stride < static_cast<std::size_t>(rows))
    return std::nullopt;

  TActionBitmap bitmap;
  bitmap.Width = width;
  bitmap.Height = rows;
  bitmap.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    // With three bottom-up rows, output row 0 reads stored row 2.
    const std::size_t source = pixelOffset + static_cast<std::size_t>(topDown ? row : rows - 1 - row) * stride;
    for (int column = 0; column < width; ++column) {
      const std::size_t at = source + static_cast<std::size_t>(column) * pixelBytes;
      // 24-bit pixels carry no alpha and become fully opaque.
      const std::uint32_t alpha = pixelBytes == 4 ? ReadLE(bytes, at + 3, 1) : 0xFF;
      bitmap
        .Pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)] =
        alpha << 24 | ReadLE(bytes, at + 2, 1) << 16 | ReadLE(bytes, at + 1, 1) << 8 | ReadLE(bytes, at, 1);
    }
  }
  return bitmap;
}

TActionBitmap BlankIcon()
{
  TActionBitmap bitmap;
  bitmap.Width = BlankSize;
  bitmap.Height = BlankSize;
  // Zero in all four channels means fully transparent.
  bitmap.Pixels.assign(BlankSize * BlankSize, 0);
  return bitmap;
}

} // namespace

TActionBitmapPtr IconFromString(std::string_view iconText)
{
  std::string bytes;
  try {
    TBitmapUtils::SetBitmapFromString(iconText, bytes);
  } catch (const Exception&) {
    return std::make_shared<const TActionBitmap>(BlankIcon());
  }
  std::optional<TActionBitmap> bitmap = DecodeBitmapFile(bytes);
  return std::make_shared<const TActionBitmap>(bitmap ? std::move(*bitmap) : BlankIcon());
}

} // namespace Kavlo
