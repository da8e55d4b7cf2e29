#pragma once

#include <unordered_set>

namespace Kavlo {

class IVariableInternals;

// One reset of a namespace and its parents on the calling thread. A macro
// reset in it is read by the value the reset gave it for the rest of the
// pass, not evaluated again: the reset goes from what a default reads to
// what reads it, so a chain of macros costs one evaluation per link. The
// outermost pass on a thread is the one kept; passes on other threads do
// not see each other.
class TMacroResetPass
{
public:
  TMacroResetPass();
  ~TMacroResetPass();
  TMacroResetPass(const TMacroResetPass&) = delete;
  TMacroResetPass& operator=(const TMacroResetPass&) = delete;

  // Notes that the macro's value was set by the reset running on this
  // thread; does nothing outside a pass.
  static void NoteReset(const IVariableInternals* macro);
  // Whether the macro was reset in the pass running on this thread.
  static bool WasReset(const IVariableInternals* macro);

private:
  // The macros reset so far, held by the outermost pass only.
  std::unordered_set<const IVariableInternals*> FReset;
  TMacroResetPass* FOuter;
};

} // namespace Kavlo
