#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// The main-table row of an action, kept by the log writer from the action's
// start until it is written, whole, together with other held rows. Its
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

  bool Ended() const { return !EndTime.empty(); }
};

// A message-table row kept by the log writer until it is written together
// with other held rows. Its MessageID is the one it gets when written.
struct THeldMessageRow
{
  std::int64_t MessageID = 0;
  std::int64_t ParentID = 0;
  std::string Message;
  std::int64_t Tag = 0;
};

// Rows the writer holds, oldest first. Released rows keep their strings'
// storage for the next ones, so holding a row allocates nothing once the
// writer has held as many at a time. Not thread-safe: the writer's owner
// serialises every call.
template <class TRow>
class THeldRows
{
public:
  // A new row at the end, its fields those of a row released earlier: the
  // caller sets every field.
  TRow& Add()
  {
    if (FCount == FRows.size())
      FRows.emplace_back();
    return FRows[FCount++];
  }
  void Clear() { FCount = 0; }
  bool Empty() const { return FCount == 0; }
  std::size_t Size() const { return FCount; }
  // The held rows, oldest first.
  TRow* begin() { return FRows.data(); }
  TRow* end() { return FRows.data() + FCount; }
  const TRow* begin() const { return FRows.data(); }
  const TRow* end() const { return FRows.data() + FCount; }

protected:
  // FRows[0..FCount) are held; the rest are released rows kept for reuse.
  std::vector<TRow> FRows;
  std::size_t FCount = 0;
};

// The held action rows: running actions' rows and ended ones not yet written.
class THeldActionRows : public THeldRows<THeldActionRow>
{
public:
  // The held row with that LogID, or null.
  THeldActionRow* Find(std::int64_t logID);
  // The LogID of the held row of that action instance, or -1.
  std::int64_t LogIDOf(std::string_view actionID, int instance) const;
  std::size_t EndedCount() const;
  // Drops the ended rows; the running ones keep their order.
  void ReleaseEnded();
};

// The held message rows, in MessageID order.
class THeldMessageRows : public THeldRows<THeldMessageRow>
{
public:
  // The held row with that MessageID, or null.
  THeldMessageRow* Find(std::int64_t messageID);
};

} // namespace Kavlo
