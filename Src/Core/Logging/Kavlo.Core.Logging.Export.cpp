/*
 * Exports a stored build, or one of its action lists or actions, from the log database to an XML
 * or text file. ExportLog checks the format, clears the target name and opens a TExportFile, then
 * TLogExporter::Run walks the rows recursively from the requested start and writes each row, its
 * messages and its children through that file. Output gathers in a buffer that spills into a
 * temporary file, and Commit has to come last because it alone moves that file to the target name.
 * The set of visited rows is shared by the whole walk, so one exporter serves one run.
 */
#include "Core/Logging/Kavlo.Core.Logging.Export.h"

#include "Core/Kavlo.Core.LogExport.h"
#include "Core/Logging/Kavlo.Core.Logging.ArchiveDB.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.HistoryItem.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Format.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace Kavlo {

namespace {

constexpr std::size_t cWriteBufferSize = 131072;
constexpr int cMaxDepth = 1000;
constexpr std::string_view cStartGroupMarker = "@STARTGROUP@";
constexpr std::string_view cEndGroupMarker = "@ENDGROUP";
// Two more than the 12 characters of the marker, so the two characters after it are cut off with
// it. A text can be shorter than this, which is why both users clamp the length to the text's
// size.
constexpr std::size_t cStartGroupMarkerLength = 14;
constexpr std::size_t cEndGroupMarkerLength = 9;
const char* const cCRLF = "\r\n";

// What a step on the export file returns; whatever fails there (a missing
// folder, a read-only file) is a file problem of the export.
template <class TStep>
auto OnExportFile(TStep step)
{
  // An ExportIOException passes through unchanged, so its own message and type survive. Other
  // standard exceptions keep only their message text.
  try {
    return step();
  } catch (const ExportIOException&) {
    throw;
  } catch (const std::exception& error) {
    throw ExportIOException(error.what());
  }
}

// The export file: written to a temporary file beside the target through a
// buffer and put in place only when the export completes.
class TExportFile
{
public:
  explicit TExportFile(const std::string& fileName)
    : FFileName(fileName), FTemporaryName(TFileWriter::CreateTemporaryFor(fileName))
  {
    FStream = std::make_unique<Platform::TFileStream>(FTemporaryName, Platform::fmCreate);
    FBuffer.reserve(cWriteBufferSize);
    // The UTF-8 byte order mark goes in first, so it heads the file in both formats.
    FBuffer = "\xEF\xBB\xBF";
  }
  ~TExportFile()
  {
    // An open stream means Commit did not get as far as closing it, for example because the walk
    // threw. The stream is closed before the temporary file is removed, since Windows normally
    // refuses to delete a file that is still open.
    if (FStream) {
      FStream.reset();
      Platform::RemoveTemporary(FTemporaryName);
    }
  }
  TExportFile(const TExportFile&) = delete;
  TExportFile& operator=(const TExportFile&) = delete;

  void Write(std::string_view text)
  {
    // The size is checked after appending, so a text is never split between two flushes and the
    // buffer may briefly exceed cWriteBufferSize by the length of the last text.
    FBuffer += text;
    if (FBuffer.size() >= cWriteBufferSize)
      Flush();
  }
  void Line(std::string_view text)
  {
    Write(text);
    Write(cCRLF);
  }
  void Commit()
  {
    // The order matters: the rest of the buffer has to reach the stream, and the stream has to be
    // closed, before the temporary file can take the target's place. Resetting FStream also tells
    // the destructor that there is nothing left to discard.
    Flush();
    FStream.reset();
    TFileWriter::ReplaceWithTemporary(FTemporaryName, FFileName);
  }

private:
  void Flush()
  {
    FStream->WriteBuffer(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }

  std::string FFileName;
  std::string FTemporaryName;
  std::unique_ptr<Platform::TFileStream> FStream;
  std::string FBuffer;
};

// A main-table row as the export reads it.
struct TExportRow
{
  std::int64_t LogID = 0;
  std::int64_t LogType = 0;
  std::string ItemName;
  std::string ActionName;
  std::string ActionType;
  std::string ActionID;
  std::string OriginalActionID;
  std::int64_t Instance = 0;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  bool Result = false;
  std::int64_t Status = 0;
  bool Hidden = false;
  bool HasChildErrors = false;
};

// ReadExportRow reads these columns by position, so a change in their order or number has to be
// made in both places.
const char* const cExportColumns = "LogID, LogType, ItemName, ActionName, ActionType, ActionID, OriginalActionID, "
                                   "Instance, StartTime, EndTime, Result, Status, Hidden, HasChildErrors";

TExportRow ReadExportRow(const TLogStatement& row)
{
  TExportRow result;
  result.LogID = row.ColumnInt(0);
  result.LogType = row.ColumnInt(1);
  result.ItemName = row.ColumnText(2);
  result.ActionName = row.ColumnText(3);
  result.ActionType = row.ColumnText(4);
  result.ActionID = row.ColumnText(5);
  result.OriginalActionID = row.ColumnText(6);
  result.Instance = row.ColumnInt(7);
  result.StartTime = LogDateTimeValue(row.ColumnText(8));
  result.EndTime = LogDateTimeValue(row.ColumnText(9));
  result.Result = row.ColumnInt(10) != 0;
  result.Status = row.ColumnInt(11);
  result.Hidden = row.ColumnInt(12) != 0;
  result.HasChildErrors = row.ColumnInt(13) != 0;
  return result;
}

bool IsErrorStatus(std::int64_t status)
{
  // An ignored error still counts as an error here, so such a row passes the errors-only filter
  // and is shown even when hidden.
  return status == static_cast<std::int64_t>(TZBActionStatus::bsError) ||
    status == static_cast<std::int64_t>(TZBActionStatus::bsErrorIgnored);
}

bool IsSkippedStatus(std::int64_t status)
{
  return status == static_cast<std::int64_t>(TZBActionStatus::bsSkipped) ||
    status == static_cast<std::int64_t>(TZBActionStatus::bsCompletedSkipped);
}

// Whether the row is a try block after which its catch block ran: the
// block's failures were handled. A catch runs only when its try failed.
bool TryFailureCaught(const std::vector<TExportRow>& siblings, std::size_t index)
{
  constexpr std::string_view tryType = "TZBTryAction";
  constexpr std::string_view catchType = "TZBExceptAction";
  // Only the row directly after the try block is looked at, so siblings must be in LogID order and
  // not yet filtered. A try block that comes last has no catch to find.
  if (siblings[index].ActionType != tryType || index + 1 >= siblings.size())
    return false;
  const TExportRow& next = siblings[index + 1];
  return next.ActionType == catchType && !IsSkippedStatus(next.Status);
}

// Whether the row failed: an action with an error, a list without result.
bool RowFailed(const TExportRow& row)
{
  // Lists are judged by Result and other rows by Status, because an action's Result is not
  // consulted for this.
  return row.LogType == cLogTypeActionList ? !row.Result : IsErrorStatus(row.Status);
}

std::string Compact(TDateTime value)
{
  // Here nn is the minutes, as mm already stands for the month: a time of 14:07:09 ends the text
  // with 140709.
  return Platform::FormatDateTime("yyyymmddhhnnss", value);
}

std::string Flag(bool value)
{
  return value ? "1" : "0";
}

// name="value" and a blank, the value escaped for an attribute.
std::string Attribute(std::string_view name, std::string_view value)
{
  // Invalid characters are removed before escaping, because XML 1.0 forbids most control
  // characters even as character references. The trailing blank lets calls be chained without
  // separators.
  return std::string(name) + "=\"" + EscapeForXML(RemoveInvalidXML(value), true) + "\" ";
}

TDateTime EndOrNow(TDateTime endTime)
{
  // A zero end time means the row or build has not ended, so a running one is exported as if it
  // ended at this moment.
  return endTime == 0 ? Platform::Now() : endTime;
}

// The rows of one build, walked level by level in either format.
class TLogExporter
{
public:
  TLogExporter(TLogDatabase& database, const TLogReadSource& source, const THistoryRow& build,
               const TStoredLogExport& request, TExportFile& file)
    : FDatabase(database),
      FSource(source),
      FBuild(build),
      FRequest(request),
      FFile(file),
      FXML(request.Format == TExportFormat::efXML)
  {}

  void Run()
  {
    // Despite its name the option governs both formats: it also switches the project and start
    // time lines and the elapsed time line of a text export.
    const bool frame = FRequest.Options.Contains(TZBLogExportOption::eoIncludeXMLRoot);
    if (frame)
      WriteHeading();
    switch (FRequest.Start) {
    case TLogExportStart::esBuild:
      // The walk starts below the build's own row, which is not written as an element; its data
      // appears in the heading.
      WalkChildren({FBuild.LogID}, 0);
      break;
    case TLogExportStart::esActionList:
      // XML writes the list's own elements; text starts below its lines.
      if (FXML)
        WalkRows(RowsOf(SelectIDs(cLogTypeActionList)), 0, true);
      else
        WalkChildren(SelectIDs(cLogTypeActionList), 0);
      break;
    case TLogExportStart::esAction:
      // Recurse matters only for this start. The other two always descend.
      WalkRows(RowsOf(SelectIDs(cLogTypeAction)), 0, FRequest.Recurse);
      break;
    }
    if (frame)
      WriteFooter();
  }

private:
  // The rows of the build with the requested ID and type, by LogID.
  std::vector<std::int64_t> SelectIDs(std::int64_t logType)
  {
    TLogStatement& query = FDatabase.Statement("SELECT LogID FROM " + FSource.LogTable() +
                                               " WHERE BuildID = ? AND ActionID = ? AND LogType = ? ORDER BY LogID");
    query.Bind(1, FBuild.BuildID).Bind(2, FRequest.ID).Bind(3, logType);
    std::vector<std::int64_t> ids;
    while (query.Step())
      ids.push_back(query.ColumnInt(0));
    return ids;
  }

  std::vector<TExportRow> Select(const std::string& where, std::int64_t value)
  {
    // Callers pass fixed SQL text with a single placeholder, and the data goes in through value.
    // The LogID order is what makes neighbouring rows comparable in TryFailureCaught.
    TLogStatement& query = FDatabase.Statement(std::string("SELECT ") + cExportColumns + " FROM " + FSource.LogTable() +
                                               " WHERE " + where + " ORDER BY LogID");
    query.Bind(1, value);
    std::vector<TExportRow> rows;
    while (query.Step())
      rows.push_back(ReadExportRow(query));
    return rows;
  }

  std::vector<TExportRow> RowsOf(const std::vector<std::int64_t>& ids)
  {
    std::vector<TExportRow> rows;
    // Rows follow the order of the ids, and an id without a row adds nothing.
    for (const std::int64_t id : ids)
      for (TExportRow& row : Select("LogID = ?", id))
        rows.push_back(std::move(row));
    return rows;
  }

  void WalkChildren(const std::vector<std::int64_t>& parents, int indent)
  {
    for (const std::int64_t parent : parents)
      WalkRows(Select("ParentID = ? AND LogType <> 1", parent), indent, true);
  }

  // Writes the rows of one level and, when descending, the levels below
  // each; rows are collected before any level below is read. Inside a try
  // block whose catch ran, a failure is marked handled.
  void WalkRows(const std::vector<TExportRow>& rows, int indent, bool descend, bool handled = false)
  {
    // A damaged log may link its rows in a circle or nest them beyond any
    // run: each row is written once, and the depth is bounded.
    if (indent / 2 > cMaxDepth)
      throw Exception("The rows of build " + FBuild.BuildID + " are nested more than " + std::to_string(cMaxDepth) +
                      " levels deep");
    const TZBLogExportOptions options = FRequest.Options;
    struct TNoted
    {
      const TExportRow* Row;
      bool Written;
      bool ChildrenHandled;
    };
    // Rows are selected first and written in a second loop. The noted pointers refer into rows,
    // which stays unchanged and alive for the whole call.
    std::vector<TNoted> noted;
    for (std::size_t index = 0; index < rows.size(); ++index) {
      const TExportRow& row = rows[index];
      // A row is marked as visited before the filters run, so one that is filtered out here is not
      // picked up again through another parent.
      if (!FVisited.insert(row.LogID).second)
        continue;
      // Once an outer try block was caught, everything beneath it stays handled, however deep. The
      // flag is for the children: the try row itself is marked only if an enclosing try was
      // caught.
      const bool childrenHandled = handled || TryFailureCaught(rows, index);
      if (row.LogType == cLogTypeActionList) {
        // The hidden and errors-only filters do not apply to lists, so a list is written even when
        // all the actions in it are left out.
        if (descend)
          noted.push_back({&row, true, childrenHandled});
        continue;
      }
      // A hidden action still shows when it or something below it failed. Otherwise it is dropped
      // together with its whole subtree, because it is never noted.
      if (!options.Contains(TZBLogExportOption::eoIncludeHiddedActions) && row.Hidden && !IsErrorStatus(row.Status) &&
          !row.HasChildErrors)
        continue;
      // With errors only, an action without an error is noted but not written, so that failed
      // actions below it are still reached. Their indent counts the unwritten level too.
      noted.push_back({&row, !options.Contains(TZBLogExportOption::eoErrorActionsOnly) || IsErrorStatus(row.Status),
                       childrenHandled});
    }
    for (const TNoted& entry : noted) {
      const TExportRow& row = *entry.Row;
      if (entry.Written)
        WriteRow(row, indent, handled && RowFailed(row));
      if (entry.Written && row.LogType == cLogTypeAction && options.Contains(TZBLogExportOption::eoIncludeActionOutput))
        WriteMessages(row.LogID, indent);
      if (descend)
        WalkRows(Select("ParentID = ? AND LogType <> 1", row.LogID), indent + 2, true, entry.ChildrenHandled);
      // WriteRow leaves the XML element open, and it is closed only after messages and children,
      // which is what nests them inside it. The condition must match the one for WriteRow or the
      // tags no longer pair up.
      if (entry.Written && FXML)
        FFile.Line(Spaces(indent + 2) + (row.LogType == cLogTypeActionList ? "</actionlist>" : "</action>"));
    }
  }

  static std::string Spaces(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

  void WriteHeading()
  {
    const TDateTime end = EndOrNow(FBuild.EndTime);
    if (!FXML) {
      FFile.Line("Quenvale Project : " + FRequest.ProjectFileName);
      FFile.Line("Start Time : " + Platform::FormatDateTime("ddddd", FBuild.StartTime) + " " +
                 Platform::FormatDateTime("t", FBuild.StartTime));
      return;
    }
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    Platform::DecodeTime(end - FBuild.StartTime, hours, minutes, seconds, milliseconds);
    FFile.Line("<?xml version = \"1.0\" encoding=\"UTF-8\"?>");
    std::string root = "<zb6log " + Attribute("computerName", TSystemUtils::GetComputerName()) +
      Attribute("ipAddress", TSystemUtils::GetIPAddress()) +
      Attribute("datetime", Compact(Platform::DateOf(FBuild.StartTime))) +
      Attribute("starttime", Compact(FBuild.StartTime)) + Attribute("endtime", Compact(end)) +
      Attribute("runtime", Compact(end - FBuild.StartTime)) +
      Attribute("elapsedtime", Platform::Format("%.*dh%.*dm%.*ds", {2, hours, 2, minutes, 2, seconds})) +
      Attribute("result", Flag(FBuild.Result)) + Attribute("filename", FRequest.ProjectFileName) +
      Attribute("projectname", FRequest.LogTitle.empty() ? FBuild.BuildTitle : FRequest.LogTitle);
    // The last attribute ends in a blank, which is overwritten here to close the tag.
    root.back() = '>';
    FFile.Line(root);
  }

  void WriteFooter()
  {
    if (FXML) {
      FFile.Line("</zb6log>");
      return;
    }
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    Platform::DecodeTime(EndOrNow(FBuild.EndTime) - FBuild.StartTime, hours, minutes, seconds, milliseconds);
    FFile.Line("");
    FFile.Line(Platform::Format("Elapsed Time : %d hrs, %d min, %d sec.", {hours, minutes, seconds}));
  }

  // A failure a catch block handled is marked handled="1" in XML.
  void WriteRow(const TExportRow& row, int indent, bool handledFailure)
  {
    const bool isList = row.LogType == cLogTypeActionList;
    if (!FXML) {
      const std::string name = Platform::PrintableText(row.ItemName);
      // The bracketed time takes 10 characters, so at indent 0 the label starts after 12 columns.
      // WriteTextMessages relies on this width.
      FFile.Line(Platform::FormatDateTime("[hh:nn:ss]", row.StartTime) + Spaces(indent + 2) +
                 (isList ? "Action List : " + name : "Action : " + name + " [" + ActionStatusText(row.Status) + "]"));
      return;
    }
    const TZBLogExportOptions options = FRequest.Options;
    // Taken once, so that endtime and runtime of an action still running agree with each other.
    const TDateTime end = EndOrNow(row.EndTime);
    const std::string instanceID = row.ActionID + std::to_string(row.Instance);
    std::string element = Spaces(indent + 2);
    if (isList) {
      element += "<actionlist " + Attribute("name", row.ItemName) +
        Attribute("datetime", Compact(Platform::DateOf(row.StartTime))) +
        Attribute("starttime", Compact(row.StartTime)) + Attribute("endtime", Compact(end)) +
        Attribute("runtime", Compact(end - row.StartTime)) + Attribute("instanceid", instanceID) +
        Attribute("result", Flag(row.Result)) + Attribute("childerrors", Flag(row.HasChildErrors));
    } else {
      element += "<action " + Attribute("name", row.ItemName) + Attribute("actionname", row.ActionName);
      if (options.Contains(TZBLogExportOption::eoIncludeActionType))
        element += Attribute("actiontype", row.ActionType);
      element += Attribute("datetime", Compact(Platform::DateOf(row.StartTime)));
      if (options.Contains(TZBLogExportOption::eoIncludeActionStartTime))
        element += Attribute("starttime", Compact(row.StartTime));
      if (options.Contains(TZBLogExportOption::eoIncludeActionEndTime))
        element += Attribute("endtime", Compact(end));
      if (options.Contains(TZBLogExportOption::eoIncludeActionRunTime))
        element += Attribute("runtime", Compact(end - row.StartTime));
      element += Attribute("status", std::to_string(row.Status)) +
        Attribute("statusText", ActionStatusText(row.Status)) + Attribute("actionid", row.ActionID) +
        Attribute("originalactionid", row.OriginalActionID) + Attribute("instanceid", instanceID) +
        Attribute("result", Flag(row.Result)) + Attribute("childerrors", Flag(row.HasChildErrors));
    }
    if (handledFailure)
      element += Attribute("handled", "1");
    FFile.Line(element + ">");
  }

  void WriteMessages(std::int64_t logID, int indent)
  {
    TLogStatement& query = FDatabase.Statement("SELECT Message, Tag FROM " + FSource.MessageTable() +
                                               " WHERE ParentID = ? ORDER BY MessageID");
    query.Bind(1, logID);
    std::vector<std::pair<std::string, std::int64_t>> lines;
    while (query.Step())
      lines.emplace_back(query.ColumnText(0), query.ColumnInt(1));
    if (FXML)
      WriteXMLMessages(lines, indent + 2);
    else
      WriteTextMessages(lines, indent);
  }

  void WriteTextMessages(const std::vector<std::pair<std::string, std::int64_t>>& lines, int indent)
  {
    // Two columns deeper than the row's label: 10 for the time, 2 for its base indent and 2 more,
    // plus the indent of the level.
    const std::string prefix = Spaces(indent + 14);
    for (const auto& [text, tag] : lines) {
      // Text has no closing line for a group. A start marker is cut off below, leaving the group's
      // title as an ordinary line.
      if (text.starts_with(cEndGroupMarker))
        continue;
      std::string_view shown = text;
      if (text.starts_with(cStartGroupMarker))
        shown.remove_prefix(std::min(cStartGroupMarkerLength, shown.size()));
      // Escaped before it is split: a NUL would end the text there.
      SplitStr(Platform::PrintableText(shown),
               TSplitStrProc([&](std::string_view line) { FFile.Line(prefix + std::string(line)); }));
    }
  }

  // Consecutive lines between two group markers share one message element.
  void WriteXMLMessages(const std::vector<std::pair<std::string, std::int64_t>>& lines, int indent)
  {
    // Lines are counted, not characters, so an empty line also opens a message and keeps it open.
    int texts = 0; // of the open message element; 0: none open
    int openGroups = 0;
    // Does nothing when no message is open, so it can be called before each marker and at the end.
    // A single text is closed on its own line, while several put the end of the CDATA section and
    // the closing tag on separate lines.
    const auto closeMessage = [&] {
      if (texts == 0)
        return;
      if (texts == 1) {
        FFile.Line("]]></message>");
      } else {
        FFile.Line("]]>");
        FFile.Line(Spaces(indent) + "</message>");
      }
      texts = 0;
      indent -= 2;
    };
    for (const auto& [text, tag] : lines) {
      if (text.starts_with(cStartGroupMarker)) {
        // An open message has to end before the group starts, or the two elements would overlap.
        // With indent 2 on entry the group is written at 4 and a message inside it at 6, and the
        // closing steps return to 2.
        closeMessage();
        indent += 2;
        ++openGroups;
        FFile.Line(Spaces(indent) + "<messagegroup " +
                   Attribute("title", std::string_view(text).substr(std::min(cStartGroupMarkerLength, text.size()))) +
                   Attribute("status", std::to_string(tag)) + Attribute("statusText", StatusTagText(tag)) + " " +
                   Attribute("id", Platform::TGUID::NewGuid().ToString()) + ">");
      } else if (text.starts_with(cEndGroupMarker)) {
        closeMessage();
        // An end without a start closes nothing.
        if (openGroups > 0) {
          FFile.Line(Spaces(indent) + "</messagegroup>");
          --openGroups;
          indent -= 2;
        }
      } else {
        // The status comes from the line that opens the message. Lines with tags 0 and then 2 give
        // one message with status 0, and the 2 is not written.
        if (texts == 0) {
          indent += 2;
          FFile.Write(Spaces(indent) + "<message " + Attribute("status", std::to_string(tag)) +
                      Attribute("statusText", StatusTagText(tag)) + " ><![CDATA[");
        } else {
          FFile.Write(cCRLF);
        }
        FFile.Write(EscapeForXML(RemoveInvalidXML(text), false, true));
        ++texts;
      }
    }
    closeMessage();
    // Groups still open at the end of the messages are closed innermost first, so the row's own
    // closing tag stays well placed.
    for (; openGroups > 0; --openGroups, indent -= 2)
      FFile.Line(Spaces(indent) + "</messagegroup>");
  }

  TLogDatabase& FDatabase;
  const TLogReadSource& FSource;
  const THistoryRow& FBuild;
  const TStoredLogExport& FRequest;
  TExportFile& FFile;
  bool FXML;
  std::set<std::int64_t> FVisited;
};

} // namespace

std::string ActionStatusText(std::int64_t status)
{
  // Both skipped statuses share one text and any value not listed reads as completed, so only the
  // numeric status in the XML tells these apart.
  switch (status) {
  case static_cast<std::int64_t>(TZBActionStatus::bsRunning):
    return "Running";
  case static_cast<std::int64_t>(TZBActionStatus::bsSkipped):
  case static_cast<std::int64_t>(TZBActionStatus::bsCompletedSkipped):
    return "Skipped";
  case static_cast<std::int64_t>(TZBActionStatus::bsError):
    return "Error";
  case static_cast<std::int64_t>(TZBActionStatus::bsErrorIgnored):
    return "Error Ignored";
  default:
    return "Completed";
  }
}

std::string StatusTagText(std::int64_t tag)
{
  static const char* const texts[] = {"Information", "Success", "Warning", "Error", "Debug"};
  // The bound has to follow the number of texts. Tag 2 gives "Warning", while -1 and 5 give
  // "Unknown".
  return tag >= 0 && tag < 5 ? texts[tag] : "Unknown";
}

bool ExportLog(TLogDatabase& database, const TLogReadSource& source, const THistoryRow& build,
               const TStoredLogExport& request, std::string& outputFileName)
{
  if (request.Format == TExportFormat::efHTML)
    throw Platform::EArgumentOutOfRangeException("HTML not supported at this level!");
  if (request.Format != TExportFormat::efXML && request.Format != TExportFormat::efText)
    throw Platform::EArgumentOutOfRangeException("Unexpected export format at this level!");
  if (request.Format == TExportFormat::efXML && outputFileName.empty())
    outputFileName = Platform::MakeTemporary([] { return TFileInfo::GetTemporaryFileName("ZB"); });

  std::unique_ptr<TExportFile> file = OnExportFile([&] {
    TFileInfo::RefuseReadOnly(outputFileName);
    // A folder of that name is never removed.
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a folder is removed as a link and its
    // target stays. The error of the removal is ignored because the check after it decides:
    // whatever still bears the name stops the export before any row is read.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(outputFileName, error)))
      std::filesystem::remove(outputFileName, error);
    if (std::filesystem::exists(std::filesystem::symlink_status(outputFileName, error)))
      throw Exception("Unable to delete existing build history file: " + outputFileName);
    return std::make_unique<TExportFile>(outputFileName);
  });
  // Runs outside OnExportFile, so an exception from the walk keeps its own type. The file object
  // is then destroyed without a commit and removes its temporary file.
  TLogExporter(database, source, build, request, *file).Run();
  OnExportFile([&] { file->Commit(); });
  return true;
}

} // namespace Kavlo
