// Package icons read from any bytes: decoding never fails, and every
// picture has as many pixels as its size says.
#include "Core/CustomActions/Kavlo.Core.CustomActions.Icons.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"
#include "Fuzz/FuzzSupport.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The first byte chooses: the bytes as the bitmap file, or as the icon text itself.
  Kavlo::Fuzzing::TInput input(data, size);
  const bool asFile = (input.TakeByte() & 1) != 0;
  const std::string text = asFile ? Kavlo::TBitmapUtils::GetBitmapAsString(input.Rest()) : std::string(input.Rest());
  const Kavlo::TActionBitmapPtr icon = Kavlo::IconFromString(text);
  Kavlo::Fuzzing::Check(icon && icon->Width > 0 && icon->Height > 0 &&
                          icon->Pixels.size() ==
                            static_cast<std::size_t>(icon->Width) * static_cast<std::size_t>(icon->Height),
                        "an icon's pixels do not match its size");
  return 0;
}
