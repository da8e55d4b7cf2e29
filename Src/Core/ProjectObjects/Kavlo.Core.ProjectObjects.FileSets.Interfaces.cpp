/*
 * Supplies the runtime metadata of the file-set enums and of the filter base class, and turns
 * separator types into text. Each metadata function builds its object in a local static on the
 * first call and returns the same reference afterwards. The name lists follow the order of the
 * enumerators in the header.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TFileSetQuoteType>()
{
  static const TEnumMeta meta{"TFileSetQuoteType", {"qtDouble", "qtSingle", "qtNone"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TFileSetSepType>()
{
  // Positions match the enumerator values: spComma is 3 and its name stands at index 3. A new
  // enumerator needs its name at the same position here.
  static const TEnumMeta meta{
    "TFileSetSepType",
    {"spCRLF", "spCR", "spLF", "spComma", "spSpace", "spTab", "spColon", "spSemiColon", "spOther", "spNone"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TFileSetSorting>()
{
  static const TEnumMeta meta{"TFileSetSorting", {"fsNone", "fsNameNatural", "fsNameASCII", "fsSize", "fsDate"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TFilterWhen>()
{
  static const TEnumMeta meta{"TFilterWhen", {"swBefore", "swAfter", "swEqual"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TFileDateAttrib>()
{
  static const TEnumMeta meta{"TFileDateAttrib", {"daCreated", "daModified", "daAccessed"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TFileSizeUnits>()
{
  static const TEnumMeta meta{"TFileSizeUnits", {"fsuBytes", "fsuKBs", "fsuMBs", "fsuGBs"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TSizeCompare>()
{
  static const TEnumMeta meta{"TSizeCompare", {"scLess", "scMore", "scEqual"}};
  return meta;
}

std::string FileSetSeparator(TFileSetSepType separator)
{
  switch (separator) {
  case TFileSetSepType::spCRLF:
    return "\r\n";
  case TFileSetSepType::spCR:
    return "\r";
  case TFileSetSepType::spLF:
    return "\n";
  case TFileSetSepType::spComma:
    return ",";
  case TFileSetSepType::spSpace:
    return " ";
  case TFileSetSepType::spTab:
    return "\t";
  case TFileSetSepType::spColon:
    return ":";
  case TFileSetSepType::spSemiColon:
    return ";";
  case TFileSetSepType::spOther:
  case TFileSetSepType::spNone:
    // An integer cast to a value outside the enum also reaches the empty return, so "" alone does
    // not tell spOther from spNone.
    break;
  }
  return {};
}

const TClassMeta& TZBFileSetFilter::ClassMeta()
{
  // The parent's metadata is an argument, so it is obtained before this class registers. The
  // static makes registration run once, even when threads race on the first call.
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilter>("TZBFileSetFilter", &TSerializableObject::ClassMeta()).Register();
  return meta;
}

} // namespace Kavlo
