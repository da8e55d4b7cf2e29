/*
 * Expands a format text into a string, one specifier at a time. Format builds a TFormatter for a
 * single call; Run copies literal text and hands each specifier to FormatOne, which reads its
 * parts, lets Convert append the argument's text to FResult, then pads what was appended. One
 * cursor into the arguments is shared by index, "*" counts and values, so the order of reads
 * decides which argument each gets. A specifier that does not fit raises EConvertError, and no
 * partial result is returned.
 */
#include "Platform/Kavlo.Platform.Format.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <charconv>
#include <limits>

namespace Kavlo::Platform {

namespace {

using TKind = TVarRec::TKind;

class TFormatter
{
public:
  TFormatter(std::string_view format, std::span<const TVarRec> args, const TFormatSettings& settings)
    : FFormat(format), FArgs(args), FSettings(settings)
  {
    FResult.reserve(format.size() + 16 * args.size());
  }

  // Moves FResult out, so a formatter is good for one run.
  std::string Run()
  {
    std::size_t pos = 0;
    while (pos < FFormat.size()) {
      const std::size_t percent = FFormat.find('%', pos);
      if (percent == std::string_view::npos) {
        FResult.append(FFormat, pos);
        break;
      }
      FResult.append(FFormat, pos, percent - pos);
      pos = percent + 1;
      if (pos < FFormat.size() && FFormat[pos] == '%') {
        FResult += '%';
        ++pos;
        continue;
      }
      pos = FormatOne(pos);
    }
    return std::move(FResult);
  }

private:
  [[noreturn]] void Invalid() const
  {
    throw EConvertError("Format '" + std::string(FFormat) + "' invalid or incompatible with argument");
  }

  // Each call uses up an argument, also when a "*" asks for it.
  const TVarRec& NextArg()
  {
    if (FArgIndex >= FArgs.size())
      throw EConvertError("No argument for format '" + std::string(FFormat) + "'");
    return FArgs[FArgIndex++];
  }

  // A number written in the format, or "*" for the next integer argument; -1 when absent.
  int ReadCount(std::size_t& pos)
  {
    if (pos < FFormat.size() && FFormat[pos] == '*') {
      ++pos;
      const TVarRec& arg = NextArg();
      if (arg.Kind() != TKind::vtInteger)
        Invalid();
      // Only vtInteger gets here, and its constructors take at most 32-bit signed or 16-bit
      // unsigned values, so the cast loses nothing.
      return static_cast<int>(arg.Int());
    }
    const std::size_t start = pos;
    int value = 0;
    while (pos < FFormat.size() && FFormat[pos] >= '0' && FFormat[pos] <= '9') {
      // Checked before the multiply: 214748363 is the largest value that may take another digit,
      // giving at most 2147483639, so value never overflows.
      if (value > std::numeric_limits<int>::max() / 10 - 1)
        Invalid();
      value = value * 10 + (FFormat[pos++] - '0');
    }
    return pos == start ? -1 : value;
  }

  // Returns the position after the type letter. The first number may be an index or a width, and
  // only a following ":" tells. In "%1:-8.3d" the 1 becomes the index, "-" sets leftAlign, 8 is
  // the width and 3 the precision; in "%8d" the 8 is kept as the width.
  std::size_t FormatOne(std::size_t pos)
  {
    int count = ReadCount(pos);
    if (pos < FFormat.size() && FFormat[pos] == ':') {
      ++pos;
      if (count < 0)
        count = 0;
      // Moves the shared cursor, so later specifiers go on from here: "%1:s %s" takes arguments 1
      // and 2. "%:d" means index 0.
      FArgIndex = static_cast<std::size_t>(count);
      count = -1;
    }
    bool leftAlign = false;
    if (count < 0 && pos < FFormat.size() && FFormat[pos] == '-') {
      leftAlign = true;
      ++pos;
    }
    const int width = count < 0 ? ReadCount(pos) : count;
    // -1 marks an absent precision, for which each conversion has its own default; a bare "."
    // means 0.
    int precision = -1;
    if (pos < FFormat.size() && FFormat[pos] == '.') {
      ++pos;
      precision = ReadCount(pos);
      if (precision < 0)
        precision = 0;
    }
    if (pos >= FFormat.size())
      Invalid();
    // Setting bit 0x20 turns an upper-case letter into lower case, so "%D" works as "%d".
    const char type = static_cast<char>(FFormat[pos] | 0x20);
    ++pos;

    const std::size_t start = FResult.size();
    // The value is taken only after width and precision, so "%*.*f" reads its arguments in the
    // order width, precision, value.
    Convert(type, precision, NextArg());
    Pad(start, width, leftAlign);
    return pos;
  }

  void Convert(char type, int precision, const TVarRec& arg)
  {
    switch (type) {
    case 'd':
    case 'u':
    case 'x':
      ConvertInteger(type, precision, arg);
      return;
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm':
      ConvertFloat(type, precision, arg);
      return;
    case 's':
      ConvertText(precision, arg);
      return;
    case 'p':
      if (arg.Kind() != TKind::vtPointer)
        Invalid();
      // Zero-filled to the full pointer size, 16 digits where pointers have 8 bytes.
      AppendUnsigned(static_cast<std::uint64_t>(arg.Int()), 16, sizeof(void*) * 2);
      return;
    default:
      Invalid();
    }
  }

  void ConvertInteger(char type, int precision, const TVarRec& arg)
  {
    std::uint64_t magnitude;
    bool negative = false;
    switch (arg.Kind()) {
    case TKind::vtInteger:
    case TKind::vtInt64:
      if (type == 'd') {
        negative = arg.Int() < 0;
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude no int64
        // can hold.
        magnitude = negative ? 0 - static_cast<std::uint64_t>(arg.Int()) : static_cast<std::uint64_t>(arg.Int());
      } else {
        // Unsigned and hexadecimal forms show the two's complement of the argument's width.
        magnitude = arg.Kind() == TKind::vtInteger ? static_cast<std::uint32_t>(arg.Int())
                                                   : static_cast<std::uint64_t>(arg.Int());
      }
      break;
    case TKind::vtUInt64:
      // TVarRec keeps the bits in a signed field; the cast back restores them, so large values
      // print without a sign even for "d".
      magnitude = static_cast<std::uint64_t>(arg.Int());
      break;
    default:
      Invalid();
    }
    // The sign stays outside the digit count: "%.5d" of -42 gives "-00042".
    if (negative)
      FResult += '-';
    AppendUnsigned(magnitude, type == 'x' ? 16 : 10, precision);
  }

  void AppendUnsigned(std::uint64_t value, int base, int minDigits)
  {
    // The longest text is 20 decimal digits, so to_chars has room in either base used here.
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, base).ptr;
    for (char* p = buffer; p != end; ++p)
      if (*p >= 'a')
        *p = static_cast<char>(*p - 'a' + 'A');
    const int length = static_cast<int>(end - buffer);
    if (minDigits > length)
      FResult.append(static_cast<std::size_t>(minDigits - length), '0');
    FResult.append(buffer, end);
  }

  // Takes floating-point arguments only; an integer is refused, not converted. Precision means
  // significant digits for "e" and "g" but decimals for "f", "n" and "m", hence the different
  // parameter it is passed in.
  void ConvertFloat(char type, int precision, const TVarRec& arg)
  {
    if (arg.Kind() != TKind::vtExtended)
      Invalid();
    switch (type) {
    case 'e':
      AppendFloat(FResult, arg.Float(), TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3, FSettings);
      return;
    case 'g':
      AppendFloat(FResult, arg.Float(), TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3, FSettings);
      return;
    case 'f':
      AppendFloat(FResult, arg.Float(), TFloatFormat::ffFixed, 18, precision < 0 ? 2 : precision, FSettings);
      return;
    case 'n':
      AppendFloat(FResult, arg.Float(), TFloatFormat::ffNumber, 18, precision < 0 ? 2 : precision, FSettings);
      return;
    // Only "m" is left here, as Convert lets no other letter through.
    default:
      AppendFloat(FResult, arg.Float(), TFloatFormat::ffCurrency, 18,
                  precision < 0 ? FSettings.CurrencyDecimals : precision, FSettings);
      return;
    }
  }

  void ConvertText(int precision, const TVarRec& arg)
  {
    std::string_view text;
    switch (arg.Kind()) {
    case TKind::vtString:
      text = arg.Text();
      break;
    case TKind::vtChar:
      FResult += arg.Char();
      return;
    default:
      Invalid();
    }
    // Precision counts characters, so it is turned into a byte offset first; a plain byte cut
    // could split a multi-byte character.
    if (precision >= 0)
      text = text.substr(0, Utf8ByteOffset(text, static_cast<std::size_t>(precision)));
    FResult.append(text);
  }

  void Pad(std::size_t start, int width, bool leftAlign)
  {
    if (width <= 0)
      return;
    // Counted in characters from start on, so text before this specifier does not matter. With
    // width 6, "ab" gets 4 blanks; longer text is never cut.
    const std::size_t length = Utf8Length(std::string_view(FResult).substr(start));
    if (length >= static_cast<std::size_t>(width))
      return;
    const std::size_t fill = static_cast<std::size_t>(width) - length;
    if (leftAlign)
      FResult.append(fill, ' ');
    else
      FResult.insert(start, fill, ' ');
  }

  // The views and the settings reference own nothing, so the caller's objects must outlive the
  // formatter.
  std::string_view FFormat;
  std::span<const TVarRec> FArgs;
  const TFormatSettings& FSettings;
  std::size_t FArgIndex = 0;
  std::string FResult;
};

} // namespace

std::string Format(std::string_view format, std::span<const TVarRec> args, const TFormatSettings& settings)
{
  return TFormatter(format, args, settings).Run();
}

std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings)
{
  return Format(format, std::span<const TVarRec>(args.begin(), args.size()), settings);
}

} // namespace Kavlo::Platform
