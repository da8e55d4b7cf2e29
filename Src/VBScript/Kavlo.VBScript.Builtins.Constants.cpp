// The language's named constants.
#include "VBScript/Kavlo.VBScript.Builtins.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <iterator>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// Decides which field of an entry is read, Number or Text, and how wide the resulting number is.
enum class TConstantKind { ckInteger, ckLong, ckText };

struct TConstant
{
  // Must be lower case because the lookup compares it with a folded key, character by character.
  std::string_view Name; // lower case
  TConstantKind Kind;
  // Wide enough for both number kinds. A ckInteger entry must fit 16 bits, as the lookup narrows
  // it; a colour such as 0xFF0000 does not and so is ckLong.
  std::int32_t Number;
  // Carries its own length, so vbnullchar can hold one zero character that would otherwise end the
  // text.
  std::string_view Text;
};

constexpr TConstantKind I2 = TConstantKind::ckInteger;
constexpr TConstantKind I4 = TConstantKind::ckLong;
constexpr TConstantKind Text = TConstantKind::ckText;

// Sorted by name.
constexpr TConstant Constants[] = {
  {"vbabort", I2, 3, {}},
  {"vbabortretryignore", I2, 2, {}},
  {"vbapplicationmodal", I2, 0, {}},
  {"vbarray", I2, 8192, {}},
  {"vbbinarycompare", I2, 0, {}},
  {"vbblack", I4, 0, {}},
  {"vbblue", I4, 0xFF0000, {}},
  {"vbboolean", I2, 11, {}},
  {"vbbyte", I2, 17, {}},
  {"vbcancel", I2, 2, {}},
  {"vbcr", Text, 0, "\r"},
  {"vbcritical", I2, 16, {}},
  {"vbcrlf", Text, 0, "\r\n"},
  {"vbcurrency", I2, 6, {}},
  {"vbcyan", I4, 0xFFFF00, {}},
  {"vbdatabasecompare", I2, 2, {}},
  {"vbdataobject", I2, 13, {}},
  {"vbdate", I2, 7, {}},
  {"vbdecimal", I2, 14, {}},
  {"vbdefaultbutton1", I2, 0, {}},
  {"vbdefaultbutton2", I2, 256, {}},
  {"vbdefaultbutton3", I2, 512, {}},
  {"vbdefaultbutton4", I2, 768, {}},
  {"vbdouble", I2, 5, {}},
  {"vbempty", I2, 0, {}},
  {"vberror", I2, 10, {}},
  {"vbexclamation", I2, 48, {}},
  {"vbfalse", I2, 0, {}},
  {"vbfirstfourdays", I2, 2, {}},
  {"vbfirstfullweek", I2, 3, {}},
  {"vbfirstjan1", I2, 1, {}},
  {"vbformfeed", Text, 0, "\f"},
  {"vbfriday", I2, 6, {}},
  {"vbgeneraldate", I2, 0, {}},
  {"vbgreen", I4, 0x00FF00, {}},
  {"vbignore", I2, 5, {}},
  {"vbinformation", I2, 64, {}},
  {"vbinteger", I2, 2, {}},
  {"vblf", Text, 0, "\n"},
  {"vblong", I2, 3, {}},
  {"vblongdate", I2, 1, {}},
  {"vblongtime", I2, 3, {}},
  {"vbmagenta", I4, 0xFF00FF, {}},
  {"vbmonday", I2, 2, {}},
  {"vbmsgboxhelpbutton", I4, 16384, {}},
  {"vbmsgboxright", I4, 524288, {}},
  {"vbmsgboxrtlreading", I4, 1048576, {}},
  {"vbmsgboxsetforeground", I4, 65536, {}},
  {"vbnewline", Text, 0, "\r\n"},
  {"vbno", I2, 7, {}},
  {"vbnull", I2, 1, {}},
  {"vbnullchar", Text, 0, std::string_view("\0", 1)},
  {"vbnullstring", Text, 0, ""},
  {"vbobject", I2, 9, {}},
  {"vbobjecterror", I4, static_cast<std::int32_t>(0x80040000u), {}},
  {"vbok", I2, 1, {}},
  {"vbokcancel", I2, 1, {}},
  {"vbokonly", I2, 0, {}},
  {"vbquestion", I2, 32, {}},
  {"vbred", I4, 0x0000FF, {}},
  {"vbretry", I2, 4, {}},
  {"vbretrycancel", I2, 5, {}},
  {"vbsaturday", I2, 7, {}},
  {"vbshortdate", I2, 2, {}},
  {"vbshorttime", I2, 4, {}},
  {"vbsingle", I2, 4, {}},
  {"vbstring", I2, 8, {}},
  {"vbsunday", I2, 1, {}},
  {"vbsystemmodal", I2, 4096, {}},
  {"vbtab", Text, 0, "\t"},
  {"vbtextcompare", I2, 1, {}},
  {"vbthursday", I2, 5, {}},
  {"vbtrue", I2, -1, {}},
  {"vbtuesday", I2, 3, {}},
  {"vbusedefault", I2, -2, {}},
  {"vbusesystem", I2, 0, {}},
  {"vbusesystemdayofweek", I2, 0, {}},
  {"vbvariant", I2, 12, {}},
  {"vbverticaltab", Text, 0, "\v"},
  {"vbwednesday", I2, 4, {}},
  {"vbwhite", I4, 0xFFFFFF, {}},
  {"vbyellow", I4, 0x00FFFF, {}},
  {"vbyes", I2, 6, {}},
  {"vbyesno", I2, 4, {}},
  {"vbyesnocancel", I2, 3, {}},
};

} // namespace

// Finds a constant by binary search, in any letter case. When the name is unknown it returns false
// and leaves value as it was.
bool FindBuiltinConstant(std::string_view name, Variant& value)
{
  const std::string key = FoldName(name);
  // The search relies on the table's order: an entry put in the wrong place may never be found.
  // The order is by character, so "vbcr" comes before "vbcritical", and that before "vbcrlf".
  const auto found = std::lower_bound(std::begin(Constants), std::end(Constants), key,
                                      [](const TConstant& entry, const std::string& k) { return entry.Name < k; });
  // The search gives the first entry not less than the key, which need not be equal: "vbblu" lands
  // on "vbblue" and is refused here. A key after the last entry gives the end, which must not be
  // read.
  if (found == std::end(Constants) || found->Name != key)
    return false;
  switch (found->Kind) {
  case TConstantKind::ckText:
    // Copies by the view's length, so a zero character inside the text survives.
    value = Variant(std::string(found->Text));
    break;
  case TConstantKind::ckInteger:
    // The cast chooses the 16-bit kind of Variant; without it the constant would come out as the
    // 32-bit kind, like the ckLong ones.
    value = Variant(static_cast<std::int16_t>(found->Number));
    break;
  case TConstantKind::ckLong:
    value = Variant(found->Number);
    break;
  }
  return true;
}

} // namespace Kavlo::VBScript
