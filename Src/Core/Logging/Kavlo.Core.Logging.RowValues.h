#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <cstdint>
#include <string>

// How values are written in the rows of a log file: date-times as fixed
// texts, IDs as canonical GUID texts, statuses and levels as ordinals.
namespace Kavlo {

using Platform::TDateTime;

// The fixed text form of a date-time in the log database,
// "yyyy-mm-dd hh:nn:ss.zzz".
std::string LogDateTimeText(TDateTime value);
// The same text written over text, in the storage it has.
void AssignLogDateTimeText(TDateTime value, std::string& text);
// The value of such a text; 0 for "". Raises naming the text when it is not
// of that form.
TDateTime LogDateTimeValue(const std::string& text);
// The canonical text of a GUID argument; raises naming the argument (what)
// when the text is no GUID.
std::string LogGuidArg(const char* what, const std::string& value);
// A stored status or level; an ordinal outside the enumeration gives
// bsReady and Information.
TZBActionStatus ActionStatusOf(std::int64_t ordinal);
TStatusTag StatusTagOf(std::int64_t ordinal);

// The canonical text of a GUID argument, for the writer's calls: an
// argument already canonical (the form the engine gives every ID) is used
// where it is, without a copy, so it must outlive this. Raises naming the
// argument (what) when the text is no GUID; an optional one may be "".
class TLogGuid
{
public:
  enum TPresence { Required, Optional };

  TLogGuid(const char* what, const std::string& value, TPresence presence = Required);
  TLogGuid(const TLogGuid&) = delete;
  TLogGuid& operator=(const TLogGuid&) = delete;

  const std::string& Text() const { return *FText; }
  operator const std::string&() const { return *FText; }
  bool Empty() const { return FText->empty(); }

private:
  // The canonical form of an argument that was not canonical.
  std::string FCanonical;
  const std::string* FText;
};

} // namespace Kavlo
