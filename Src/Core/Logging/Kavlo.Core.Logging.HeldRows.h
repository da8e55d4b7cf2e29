#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// The main-table row of a running action, kept by the log writer from the
// action's start until its end so that the row is written once, whole. Its
// LogID is the one the row gets when it is written.
struct THeldActionRow
{
  std::int64_t LogID = 0;
  std::int64_t ParentID = 0;
  std::string ActionID;
  // "" is stored as NULL.
  std::string OriginalActionID;
  int Instance = 0;
  std::string StartTime;
  // "" is stored as NULL: the action has not ended.
  std::string EndTime;
  std::string ItemName;
  std::string ActionName;
  std::string ActionType;
  std::int64_t Status = 0;
  bool Result = true;
  bool Hidden = false;
  // false is stored as NULL.
  bool HasChildErrors = false;
};

// The rows the writer holds, oldest first. Released rows keep their
// strings' storage for the next ones, so holding a row allocates nothing
// once the writer has seen as many running actions at a time. Not
// thread-safe: the writer's owner serialises every call.
class THeldActionRows
{
public:
  // A new row at the end, its fields those of a row released earlier: the
  // caller sets every field.
  THeldActionRow& Add();
  // The held row with that LogID, or null.
  THeldActionRow* Find(std::int64_t logID);
  // The LogID of the held row of that action instance, or -1.
  std::int64_t LogIDOf(std::string_view actionID, int instance) const;
  // Drops the row, which must be held.
  void Release(const THeldActionRow& row);
  void Clear() { FCount = 0; }
  bool Empty() const { return FCount == 0; }
  // The held rows, oldest first.
  const THeldActionRow* begin() const { return FRows.data(); }
  const THeldActionRow* end() const { return FRows.data() + FCount; }

private:
  // FRows[0..FCount) are held; the rest are released rows kept for reuse.
  std::vector<THeldActionRow> FRows;
  std::size_t FCount = 0;
};

} // namespace Kavlo
