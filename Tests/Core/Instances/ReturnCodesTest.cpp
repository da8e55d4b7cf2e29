/*
 * Pins the text ReturnCodeToText gives for each listed code, including numbers that have no name.
 */
#include "Core/Kavlo.Core.ReturnCodes.h"

#include <gtest/gtest.h>

using namespace Kavlo;

TEST(ReturnCodes, EveryCodeHasItsName)
{
  // 18 lies in a gap between named codes, 26 follows the last small one and -1 is negative; all
  // three get the same fallback text instead of failing.
  const std::pair<int, const char*> codes[] = {
    {0, "OK"},
    {1, "BUILDFAILED"},
    {2, "INVALIDARGS"},
    {3, "FILENOTFOUND"},
    {4, "EXPECTEDLOGFILE"},
    {5, "LOGFILEPROBLEM"},
    {6, "INVALIDPROJECT"},
    {7, "PROJTHREADEXCEPTION"},
    {8, "RUNABORTED"},
    {9, "PROJECTLOADERROR"},
    {10, "INITERROR"},
    {11, "VALIDATIONERROR"},
    {12, "PACKAGEERROR"},
    {13, "REQUIREDPACKAGENOTLOADED"},
    {14, "ERRORSETTINGVARIABLE"},
    {15, "UNHANDLEDEXCEPTION"},
    {16, "PARAMFILEMISSING"},
    {17, "PARAMFILEERROR"},
    {21, "PROJECTINFOREADONLY"},
    {23, "EMPTYMAINACTIONLIST"},
    {25, "NOMSXML"},
    {9999, "TERMINATED"},
    {18, "Unknown Error Code"},
    {26, "Unknown Error Code"},
    {-1, "Unknown Error Code"},
  };
  for (const auto& [code, text] : codes)
    EXPECT_EQ(ReturnCodeToText(code), text) << code;
}
