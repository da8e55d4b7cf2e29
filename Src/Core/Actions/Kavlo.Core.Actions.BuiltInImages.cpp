/*
 * Draws the built-in pictures from text. A few shapes are written as rows of characters and
 * checked at compile time, and a table pairs each image name with a shape and a colour.
 * BuiltInPictures walks that table and has Draw turn each entry into a bitmap of 32-bit pixels
 * with alpha in the top byte. Since names share shapes, a changed shape alters the picture of each
 * name that uses it, and the colour is what tells those names apart.
 */
#include "Core/Actions/Kavlo.Core.Actions.BuiltInImages.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace Kavlo {

namespace {

// A shape, a row of text per line of pixels: '.' is transparent, 'o' the
// outline (the colour darkened), 'x' the colour and 'w' white.
using TShape = std::array<std::string_view, TActionImageList::ImageHeight>;

// Runs only at compile time, for the static_assert below the shapes. The array type fixes the
// number of rows but accepts fewer initialisers; a forgotten row is then an empty string_view,
// whose size 0 fails the width test. A mistyped pixel character fails too, so Draw needs no error
// path.
consteval bool IsWellFormed(const TShape& shape)
{
  for (const std::string_view row : shape) {
    if (row.size() != TActionImageList::ImageWidth)
      return false;
    for (const char pixel : row)
      if (pixel != '.' && pixel != 'o' && pixel != 'x' && pixel != 'w')
        return false;
  }
  return true;
}

// clang-format off
constexpr TShape Bubble{
  "................",
  ".oooooooooooooo.",
  "oxxxxxxxxxxxxxxo",
  "oxwwwwwwwwwwwwxo",
  "oxxxxxxxxxxxxxxo",
  "oxwwwwwwwwwxxxxo",
  "oxxxxxxxxxxxxxxo",
  "oxwwwwwwxxxxxxxo",
  "oxxxxxxxxxxxxxxo",
  ".oooxxooooooooo.",
  "...oxo..........",
  "..oo............",
  "................",
  "................",
  "................",
  "................"};
// A bracket on the left that spans three bars. It has no white pixels, so the whole picture takes
// on the tint of its colour.
constexpr TShape Group{
  "oooo............",
  "ox..............",
  "ox.oooooooooooo.",
  "ox.oxxxxxxxxxxo.",
  "ox.oooooooooooo.",
  "ox..............",
  "ox.oooooooooooo.",
  "ox.oxxxxxxxxxxo.",
  "ox.oooooooooooo.",
  "ox..............",
  "ox.oooooooooooo.",
  "ox.oxxxxxxxxxxo.",
  "ox.oooooooooooo.",
  "ox..............",
  "oooo............",
  "................"};
// Two columns of three boxes side by side, against the single bracketed column of Group.
constexpr TShape Parallel{
  "................",
  ".oooooo..oooooo.",
  ".oxxxxo..oxxxxo.",
  ".oooooo..oooooo.",
  "................",
  ".oooooo..oooooo.",
  ".oxxxxo..oxxxxo.",
  ".oooooo..oooooo.",
  "................",
  ".oooooo..oooooo.",
  ".oxxxxo..oxxxxo.",
  ".oooooo..oooooo.",
  "................",
  "................",
  "................",
  "................"};
// A ring left open at the lower right, with an arrowhead on its right side pointing down into the
// gap. Four names share it.
constexpr TShape Loop{
  "................",
  "...oooooooooo...",
  "..oxxxxxxxxxxo..",
  ".oxxooooooooxxo.",
  ".oxo........oxo.",
  ".oxo........oxo.",
  ".oxo........oxo.",
  ".oxo........oxo.",
  ".oxo.......oxxxo",
  ".oxo........oxo.",
  ".oxo.........o..",
  ".oxxoooooo......",
  "..oxxxxxxxo.....",
  "...oooooooo.....",
  "................",
  "................"};
// A frame with an arrow leaving it to the right; the arrow crosses the frame's right edge, which
// is why that edge is interrupted in the middle rows.
constexpr TShape Exit{
  "................",
  "oooooooo........",
  "oxxxxxxo........",
  "ox.....o........",
  "ox.....o...o....",
  "ox.....o...oo...",
  "ox..ooooooooxo..",
  "ox..oxxxxxxxxxo.",
  "ox..ooooooooxo..",
  "ox.....o...oo...",
  "ox.....o...o....",
  "ox.....o........",
  "oxxxxxxo........",
  "oooooooo........",
  "................",
  "................"};
// A disc with a white bar. The bar keeps its white in any colour, as 'w' ignores the colour given
// to Draw.
constexpr TShape Stop{
  "................",
  ".....oooooo.....",
  "....oxxxxxxo....",
  "...oxxxxxxxxo...",
  "..oxxxxxxxxxxo..",
  "..oxwwwwwwwwxo..",
  "..oxwwwwwwwwxo..",
  "..oxxxxxxxxxxo..",
  "..oxxxxxxxxxxo..",
  "...oxxxxxxxxo...",
  "....oxxxxxxo....",
  ".....oooooo.....",
  "................",
  "................",
  "................",
  "................"};
// A diamond with a white exclamation mark. It reaches all four edges of the picture, so there is
// no margin left to enlarge it.
constexpr TShape Decision{
  ".......oo.......",
  "......oxxo......",
  ".....oxxxxo.....",
  "....oxxxxxxo....",
  "...oxxxwwxxxo...",
  "..oxxxxwwxxxxo..",
  ".oxxxxxwwxxxxxo.",
  "oxxxxxxwwxxxxxxo",
  "oxxxxxxxxxxxxxxo",
  ".oxxxxxwwxxxxxo.",
  "..oxxxxwwxxxxo..",
  "...oxxxxxxxxo...",
  "....oxxxxxxo....",
  ".....oxxxxo.....",
  "......oxxo......",
  ".......oo......."};
// A pair of curly braces, shared by the four names of the try, catch, finally and end family,
// which differ by colour alone.
constexpr TShape Braces{
  "................",
  "....ooo..ooo....",
  "...oxxo..oxxo...",
  "...oxo....oxo...",
  "...oxo....oxo...",
  "...oxo....oxo...",
  "..oxo......oxo..",
  ".oxo........oxo.",
  "..oxo......oxo..",
  "...oxo....oxo...",
  "...oxo....oxo...",
  "...oxo....oxo...",
  "...oxxo..oxxo...",
  "....ooo..ooo....",
  "................",
  "................"};
// A white clock face with the hands at three o'clock. Only the rim and the hands show the colour.
constexpr TShape Clock{
  "................",
  ".....oooooo.....",
  "...ooxxxxxxoo...",
  "..oxxwwwwwwxxo..",
  ".oxwwwwxwwwwwxo.",
  ".oxwwwwxwwwwwxo.",
  "oxwwwwwxwwwwwwxo",
  "oxwwwwwxwwwwwwxo",
  "oxwwwwwxxxxxwwxo",
  "oxwwwwwwwwwwwwxo",
  ".oxwwwwwwwwwwxo.",
  ".oxwwwwwwwwwwxo.",
  "..oxxwwwwwwxxo..",
  "...ooxxxxxxoo...",
  ".....oooooo.....",
  "................"};
// A white sheet with a folded corner. The colour shows only in the text lines, the corner and the
// darkened outline, yet nine names rely on it to be told apart.
constexpr TShape Page{
  "..ooooooooo.....",
  "..owwwwwwwxo....",
  "..owwwwwwwxxo...",
  "..owxxxxwwoooo..",
  "..owwwwwwwwwwo..",
  "..owxxxxxxxxwo..",
  "..owwwwwwwwwwo..",
  "..owxxxxxxxxwo..",
  "..owwwwwwwwwwo..",
  "..owxxxxxxxxwo..",
  "..owwwwwwwwwwo..",
  "..owxxxxxxwwwo..",
  "..owwwwwwwwwwo..",
  "..oooooooooooo..",
  "................",
  "................"};
// A white field that reads "X =": the letter is drawn in the colour, the equals sign in the
// outline shade to set it off.
constexpr TShape Variable{
  "................",
  "oooooooooooooooo",
  "oxxxxxxxxxxxxxxo",
  "oxwwwwwwwwwwwwxo",
  "oxwxwwwxwwwwwwxo",
  "oxwwxwxwwwwwwwxo",
  "oxwwwxwwwoooowxo",
  "oxwwxwxwwwwwwwxo",
  "oxwxwwwxwoooowxo",
  "oxwwwwwwwwwwwwxo",
  "oxxxxxxxxxxxxxxo",
  "oooooooooooooooo",
  "................",
  "................",
  "................",
  "................"};
// A table with two columns, a coloured heading and four white rows. Its eleven names already use
// all eleven colours below, so another name with this shape needs a new colour.
constexpr TShape Grid{
  "................",
  "oooooooooooooooo",
  "oxxxxxxoxxxxxxxo",
  "oooooooooooooooo",
  "owwwwwwowwwwwwwo",
  "oooooooooooooooo",
  "owwwwwwowwwwwwwo",
  "oooooooooooooooo",
  "owwwwwwowwwwwwwo",
  "oooooooooooooooo",
  "owwwwwwowwwwwwwo",
  "oooooooooooooooo",
  "................",
  "................",
  "................",
  "................"};
// Four coloured bars on top of a white one. Nine names share it; Cyan and Pink are the colours
// they leave free.
constexpr TShape Stack{
  "................",
  "...oooooooooo...",
  "...oxxxxxxxxo...",
  "...oooooooooo...",
  "...oxxxxxxxxo...",
  "...oooooooooo...",
  "...oxxxxxxxxo...",
  "...oooooooooo...",
  "...oxxxxxxxxo...",
  "...oooooooooo...",
  "...owwwwwwwwo...",
  "...oooooooooo...",
  "................",
  "................",
  "................",
  "................"};
// A key lying on its side, with the ring at the left and the teeth at the lower right.
constexpr TShape Key{
  "................",
  "................",
  "................",
  "..oooo..........",
  ".oxxxxo.........",
  "oxxwwxxooooooooo",
  "oxwwwwxxxxxxxxxo",
  "oxwwwwxxxxxxxxxo",
  "oxxwwxxoooooxoxo",
  ".oxxxxo.....oooo",
  "..oooo..........",
  "................",
  "................",
  "................",
  "................",
  "................"};
// A pole with a coloured banner, shared by two names.
constexpr TShape Flag{
  "................",
  ".oo.............",
  ".oxoooooooooo...",
  ".oxxxxxxxxxxxo..",
  ".oxxxxxxxxxxxo..",
  ".oxxxxxxxxxxxo..",
  ".oxxxxxxxxxxxo..",
  ".oxoooooooooo...",
  ".oxo............",
  ".oxo............",
  ".oxo............",
  ".oxo............",
  ".oxo............",
  ".oxo............",
  ".ooo............",
  "................"};
// Three horizontal tracks with a knob at a different place on each, used for the option pages at
// the end of the table.
constexpr TShape Sliders{
  "................",
  ".oooooooooooooo.",
  ".owwwwwwwwwwwwo.",
  ".owwooowwwwwwwo.",
  ".oxxoxoxxxxxxxo.",
  ".owwooowwwwwwwo.",
  ".owwwwwwwwwwwwo.",
  ".owwwwwwwooowwo.",
  ".oxxxxxxxoxoxxo.",
  ".owwwwwwwooowwo.",
  ".owwwwwwwwwwwwo.",
  ".owwwwooowwwwwo.",
  ".oxxxxoxoxxxxxo.",
  ".owwwwooowwwwwo.",
  ".oooooooooooooo.",
  "................"};
// clang-format on

static_assert(IsWellFormed(Bubble) && IsWellFormed(Group) && IsWellFormed(Parallel) && IsWellFormed(Loop) &&
              IsWellFormed(Exit) && IsWellFormed(Stop) && IsWellFormed(Decision) && IsWellFormed(Braces) &&
              IsWellFormed(Clock) && IsWellFormed(Page) && IsWellFormed(Variable) && IsWellFormed(Grid) &&
              IsWellFormed(Stack) && IsWellFormed(Key) && IsWellFormed(Flag) && IsWellFormed(Sliders));

// The colours, as RGB.
constexpr std::uint32_t Green = 0x3CA03C, Blue = 0x3C78D8, Cyan = 0x2E86C1, Purple = 0x7D3C98, Orange = 0xE08020,
                        Yellow = 0xE0B020, Red = 0xD03030, Grey = 0x808080, Teal = 0x20A0A0, Brown = 0x8B5A2B,
                        Pink = 0xD04080;

// One row of the table: the name a picture is looked up by and what Draw needs to make it.
struct TBuiltInImage
{
  std::string_view Name;
  // Refers to one of the constants above, which live as long as the program, so entries share a
  // shape without copying it.
  const TShape& Shape;
  // Has no alpha byte; Draw adds it.
  std::uint32_t Colour;
};

// Each image resource name of the built-in action and option registrations;
// names that share a shape differ in colour.
const TBuiltInImage BuiltInImages[] = {
  {"HCOMMENT", Bubble, Green},
  {"HACTION_GROUP", Group, Blue},
  {"PARALLELACTIONGROUP", Parallel, Blue},
  {"HWHILE", Loop, Cyan},
  {"FORLOOPACTION", Loop, Green},
  {"QITERATOR", Loop, Orange},
  {"TRIGGERFILESITERATOR", Loop, Purple},
  {"HEXITLOOP", Exit, Cyan},
  {"EXITACTIONLIST", Exit, Purple},
  {"STOPBUILDACTION", Stop, Red},
  {"TRYACTION", Braces, Orange},
  {"CATCHACTION", Braces, Red},
  {"FINALLYACTION", Braces, Blue},
  {"ENDACTION", Braces, Grey},
  {"IFTHENACTION", Decision, Yellow},
  {"ELSEACTION", Decision, Grey},
  {"PREVFAILEDACTION", Decision, Red},
  {"SWITCHACTION", Decision, Purple},
  {"CASEACTION", Decision, Cyan},
  {"IFVARDEFINED", Decision, Green},
  {"DELAYACTION", Clock, Blue},
  {"INCLUDEPROJECT", Page, Purple},
  {"RUNACTIONLIST", Page, Cyan},
  {"EXPORTLOG", Page, Grey},
  {"SAVEPROJECT", Page, Blue},
  {"FILESET", Page, Yellow},
  {"FILESETTOVAR", Page, Green},
  {"FILESETLOG", Page, Teal},
  {"FILESETREFRESH", Page, Orange},
  {"FILESETDELETE", Page, Red},
  {"HSETVARIABLE", Variable, Green},
  {"RESETVARIABLE", Variable, Grey},
  {"DEFINEVARIABLE", Variable, Blue},
  {"PROPSETDEFINE", Grid, Blue},
  {"PROPSETLOADINI", Grid, Green},
  {"PROPSETLOADREG", Grid, Cyan},
  {"PROPSETLOADZBD", Grid, Purple},
  {"PROPSETSAVEINI", Grid, Orange},
  {"PROPSETSAVEREG", Grid, Yellow},
  {"PROPSETSAVEZBD", Grid, Red},
  {"PROPSETINC", Grid, Grey},
  {"PROPSETLOG", Grid, Teal},
  {"PROPSETSETVALS", Grid, Brown},
  {"PROPSETTOVAR", Grid, Pink},
  {"QDEFINE", Stack, Blue},
  {"QLOG", Stack, Teal},
  {"QPUSH", Stack, Green},
  {"QPOP", Stack, Orange},
  {"QPEEK", Stack, Yellow},
  {"QCOUNT", Stack, Grey},
  {"QINSERT", Stack, Purple},
  {"QISEMPTY", Stack, Brown},
  {"QCLEAR", Stack, Red},
  {"HWINCREDREAD", Key, Blue},
  {"HWINCREDWRITE", Key, Green},
  {"HWINCREDDELETE", Key, Red},
  {"TOTALPROGRESSACTION", Flag, Grey},
  {"BUILDMESSAGEACTION", Flag, Blue},
  // The engine's option pages.
  {"LOGOPT", Sliders, Teal},
  {"VARIABLESOPT", Sliders, Green},
  {"VALIDATEOPTS", Sliders, Orange},
  {"SCRIPTDEBUGOPT", Sliders, Red},
  {"DOTNETOPT", Sliders, Purple},
};

// Emits one pixel per character, row by row from the top and left to right, so Pixels ends with
// exactly Width * Height entries.
TActionBitmap Draw(const TShape& shape, std::uint32_t colour)
{
  constexpr std::uint32_t Opaque = 0xFF000000;
  // Halves each colour channel. The mask clears the lowest bit of each one first, or it would
  // shift into the channel below: 0x7D3C98 gives 0x3E1E4C, but without the mask 0x3E9E4C, with far
  // too much green.
  const std::uint32_t outline = Opaque | ((colour & 0xFEFEFE) >> 1);
  TActionBitmap bitmap{TActionImageList::ImageWidth, TActionImageList::ImageHeight, {}};
  bitmap.Pixels.reserve(static_cast<std::size_t>(bitmap.Width * bitmap.Height));
  for (const std::string_view row : shape)
    for (const char pixel : row)
      switch (pixel) {
      case 'o':
        bitmap.Pixels.push_back(outline);
        break;
      case 'x':
        bitmap.Pixels.push_back(Opaque | colour);
        break;
      case 'w':
        bitmap.Pixels.push_back(Opaque | 0xFFFFFF);
        break;
      // Only '.' gets here, as the compile-time check admits no other character. Alpha 0 makes the
      // pixel fully transparent.
      default:
        bitmap.Pixels.push_back(0);
        break;
      }
  return bitmap;
}

} // namespace

// The pairs come in table order, and the names are copied into strings of their own, so a caller
// may keep or change the result freely.
std::vector<std::pair<std::string, TActionBitmap>> BuiltInPictures()
{
  std::vector<std::pair<std::string, TActionBitmap>> images;
  images.reserve(std::size(BuiltInImages));
  for (const TBuiltInImage& image : BuiltInImages)
    images.emplace_back(std::string(image.Name), Draw(image.Shape, image.Colour));
  return images;
}

} // namespace Kavlo
