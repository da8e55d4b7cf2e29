// Comma text read into a string list, written and read again: the items
// must come back unchanged, and writing them again gives the same text.
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>

using Kavlo::Platform::TStringList;

namespace {

std::string Items(const TStringList& list)
{
  std::string items;
  for (int index = 0; index < list.Count(); ++index)
    items += "<" + list.Strings(index) + ">\n";
  return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  TStringList list;
  list.SetCommaText(Kavlo::Fuzzing::TextOf(data, size));
  const std::string written = list.CommaText();
  TStringList reread;
  reread.SetCommaText(written);
  Kavlo::Fuzzing::Check(Items(reread) == Items(list), "comma text reads back other items",
                        Items(list) + "---- " + written + " reads as ----\n" + Items(reread));
  Kavlo::Fuzzing::Check(reread.CommaText() == written, "comma text written twice differs", written);
  return 0;
}
