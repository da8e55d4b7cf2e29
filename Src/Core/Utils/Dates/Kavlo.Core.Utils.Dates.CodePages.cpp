/*
 * Finds the description of a Windows code page by binary search in a constant table, and answers
 * "unknown" for a number the table lacks.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.CodePages.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace Kavlo {

namespace {

// The description is a view of a string literal, so an entry owns no memory and the table can be a
// compile-time constant.
struct TCodePageName
{
  int ID;
  std::string_view Description;
};

// The descriptions Windows gives its code pages, sorted by ID.
constexpr TCodePageName CodePageNames[] = {
  {37, "IBM EBCDIC - U.S./Canada"},
  {437, "OEM - United States"},
  {737, "OEM - Greek 437G"},
  {775, "OEM - Baltic"},
  {850, "OEM - Multilingual Latin I"},
  {852, "OEM - Latin II"},
  {855, "OEM - Cyrillic"},
  {857, "OEM - Turkish"},
  {860, "OEM - Portuguese"},
  {861, "OEM - Icelandic"},
  {862, "OEM - Hebrew"},
  {863, "OEM - Canadian French"},
  {864, "OEM - Arabic"},
  {865, "OEM - Nordic"},
  {866, "OEM - Russian"},
  {869, "OEM - Modern Greek"},
  {874, "ANSI/OEM - Thai"},
  {932, "ANSI/OEM - Japanese Shift-JIS"},
  {936, "ANSI/OEM - Simplified Chinese GBK"},
  {949, "ANSI/OEM - Korean"},
  {950, "ANSI/OEM - Traditional Chinese Big5"},
  {1250, "ANSI - Central Europe"},
  {1251, "ANSI - Cyrillic"},
  {1252, "ANSI - Latin I"},
  {1253, "ANSI - Greek"},
  {1254, "ANSI - Turkish"},
  {1255, "ANSI - Hebrew"},
  {1256, "ANSI - Arabic"},
  {1257, "ANSI - Baltic"},
  {1258, "ANSI/OEM - Viet Nam"},
  {10000, "MAC - Roman"},
  {20127, "US-ASCII"},
  {20866, "Russian - KOI8"},
  {28591, "ISO 8859-1 Latin I"},
  {28592, "ISO 8859-2 Central Europe"},
  {28605, "ISO 8859-15 Latin 9"},
  {65000, "UTF-7"},
  {65001, "UTF-8"},
};

} // namespace

std::string TUnicodeUtils::CodePageToString(int codePageID)
{
  // Binary search needs ascending IDs; an entry added out of order could hide itself or its
  // neighbours.
  const auto found = std::lower_bound(std::begin(CodePageNames), std::end(CodePageNames), codePageID,
                                      [](const TCodePageName& entry, int id) { return entry.ID < id; });
  // The search yields the first ID not below the wanted one: 1200 lands on 1250, which differs, so
  // the answer is "unknown". A number above 65001 yields the end, which must be tested first
  // because it cannot be dereferenced.
  if (found == std::end(CodePageNames) || found->ID != codePageID)
    return "unknown";
  return std::string(found->Description);
}

} // namespace Kavlo
