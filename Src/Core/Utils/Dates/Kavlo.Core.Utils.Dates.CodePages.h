#pragma once

#include <string>

namespace Kavlo {

class TUnicodeUtils
{
public:
  TUnicodeUtils() = delete;

  // The description of a Windows code page, such as "ANSI - Latin I" for
  // 1252; "unknown" for a code page the table does not hold.
  static std::string CodePageToString(int codePageID);
};

} // namespace Kavlo
