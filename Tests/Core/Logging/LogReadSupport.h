/*
 * Supplies one fixed, failed run of two action lists for tests to write into an archive and read
 * back. The function makes the archive's writer calls in the order of the run: an end comes after
 * its start, children lie inside their parent, and the IDs tie later lines and ends to the row
 * they belong to. Times are seconds from the start and never go back, so a row's run time follows
 * from the calls.
 */
#pragma once

#include "Core/Logging/LogTestSupport.h"

#include <string>

namespace LogTest {

// IDs of the scripted run.
inline const std::string CleanupListID = "{66666666-6666-6666-6666-666666666666}";
// These IDs must stay different from one another and from those in the included header, since
// tests look up rows by action ID.
inline const std::string HiddenFailID = "{77777777-7777-7777-7777-777777777777}";
inline const std::string HiddenGroupID = "{88888888-8888-8888-8888-888888888888}";
inline const std::string InnerID = "{99999999-9999-9999-9999-999999999999}";
inline const std::string HiddenOkID = "{AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA}";
inline const std::string TidyID = "{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}";

// The seconds a scripted run lasts: 26 hours, 3 minutes and 4 seconds.
inline constexpr int cScriptedRunSeconds = 26 * 3600 + 3 * 60 + 4;

// A failed run of two lists:
//   Main
//     Build step (group)
//       Compile & link        failed; a line, a console group, an error line
//                             and a group left open
//       Hidden failure        hidden, failure ignored
//     Hidden wrapper          hidden, a child failed
//       Inner failure         failed
//     Hidden success          hidden, completed
//   Cleanup
//     Tidy up                 completed, one line
inline void WriteScriptedRun(Kavlo::IZBLogArchive& archive)
{
  using namespace Kavlo;
  using S = TZBActionStatus;
  using T = TStatusTag;
  // The title holds markup characters and quotes and has to come back unchanged, since the reading
  // test compares it whole.
  archive.Receiver_StartBuild("Nightly <build> & \"quotes\"", At(0), false, "", false, "tester");
  archive.Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  // The three numbers are the run counts of the action, its parent and its list; the parent's is 0
  // here because the group sits directly under the list.
  archive.Receiver_StartAction(GroupID, OriginalID, "", ListID, "Action Group", "TZBGroupAction", "Build step", 1, 0, 1,
                               S::bsRunning, At(2), false);
  archive.Receiver_StartAction(ChildID, "", GroupID, ListID, "Run <program>", "TZBExecAction", "Compile & link", 1, 1,
                               1, S::bsRunning, At(3), false);
  archive.Receiver_LogMessage(ChildID, 1, "Starting compiler", T::Information, At(3));
  archive.Receiver_StartMessageGroup(ChildID, 1, "Output \"main\"", TMessageGroupType::gtConsole, T::Information);
  // The length of 13 takes in the control character: 12 characters up to the end of "one", then
  // \x01. The text also holds ]]>, which closes a CDATA section in XML.
  archive.Receiver_LogMessage(ChildID, 1, std::string("line ]]> one\x01", 13), T::Information, At(4));
  archive.Receiver_LogMessage(ChildID, 1, "line <two>", T::Warning, At(4));
  archive.Receiver_EndMessageGroup(ChildID, 1, T::Warning);
  archive.Receiver_LogMessage(ChildID, 1, "exit code 2", T::Error, At(5));
  archive.Receiver_StartMessageGroup(ChildID, 1, "Unclosed", TMessageGroupType::gtMessages, T::Information);
  archive.Receiver_LogMessage(ChildID, 1, "inside", T::Information, At(5));
  archive.Receiver_EndAction(ChildID, ListID, 1, 1, false, S::bsError, At(6), false);
  archive.Receiver_StartAction(HiddenFailID, "", GroupID, ListID, "Fail", "TZBFailAction", "Hidden failure", 1, 1, 1,
                               S::bsRunning, At(7), true);
  archive.Receiver_EndAction(HiddenFailID, ListID, 1, 1, false, S::bsErrorIgnored, At(8), false);
  // The children are reported done before the group itself ends. The group's own result is true
  // although one child failed and the failure of another was ignored.
  archive.Receiver_ActionChildrenDone(ListID, 1, GroupID, 1, true);
  archive.Receiver_EndAction(GroupID, ListID, 1, 1, true, S::bsCompleted, At(9), false);
  // The wrapper is hidden but its child is not. It ends as completed, so it has no failure of its
  // own that would make it show.
  archive.Receiver_StartAction(HiddenGroupID, "", "", ListID, "Action Group", "TZBGroupAction", "Hidden wrapper", 1, 0,
                               1, S::bsRunning, At(10), true);
  archive.Receiver_StartAction(InnerID, "", HiddenGroupID, ListID, "Fail", "TZBFailAction", "Inner failure", 1, 1, 1,
                               S::bsRunning, At(11), false);
  archive.Receiver_EndAction(InnerID, ListID, 1, 1, false, S::bsError, At(12), false);
  archive.Receiver_ActionChildrenDone(ListID, 1, HiddenGroupID, 1, true);
  archive.Receiver_EndAction(HiddenGroupID, ListID, 1, 1, true, S::bsCompleted, At(13), false);
  archive.Receiver_StartAction(HiddenOkID, "", "", ListID, "Comment", "TZBCommentAction", "Hidden success", 1, 0, 1,
                               S::bsRunning, At(14), true);
  archive.Receiver_EndAction(HiddenOkID, ListID, 1, 1, true, S::bsCompleted, At(15), false);
  archive.Receiver_EndActionList(ListID, 1, At(16), false);
  archive.Receiver_StartActionList(CleanupListID, "", "Cleanup", 1, 0, At(17));
  archive.Receiver_StartAction(TidyID, "", "", CleanupListID, "Delete Files", "TZBDeleteAction", "Tidy up", 1, 0, 1,
                               S::bsRunning, At(18), false);
  archive.Receiver_LogMessage(TidyID, 1, "done", T::Success, At(18));
  archive.Receiver_EndAction(TidyID, CleanupListID, 1, 1, true, S::bsCompleted, At(19), false);
  archive.Receiver_EndActionList(CleanupListID, 1, At(20), true);
  // The end comes 93784 seconds after the start, long after the last list ended at 20, so the run
  // time is more than a day. The ID and run count name Compile & link, the action that failed
  // first.
  archive.Receiver_EndBuild(false, At(cScriptedRunSeconds), false, ChildID, 1);
}

} // namespace LogTest
