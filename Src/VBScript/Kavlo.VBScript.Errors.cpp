/*
 * Translates between the script language's error numbers, their English texts and the status codes
 * of host calls. Errors raised inside the engine start at RaiseRuntimeError or RaiseCompileError,
 * which look up the text and throw an EScriptError. ReportScriptError packs such an error into the
 * exception record handed to a calling host, and RaiseHostError does the reverse for a call that
 * failed, so number, text, source and help survive the trip. Both lookup tables are constant and
 * searched by halves, so both depend on their order.
 */
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Kavlo::VBScript {

namespace {

// One error number with the text that a script sees as its description.
struct TErrorText
{
  int Number;
  const char* Text;
};

// Entries must stay in ascending order of Number, because ErrorText uses a binary search and could
// miss one out of place. Put a new number between its neighbours, not at the end.
constexpr TErrorText ErrorTexts[] = {
  {5, "Invalid procedure call or argument"},
  {6, "Overflow"},
  {7, "Out of memory"},
  {9, "Subscript out of range"},
  {10, "This array is fixed or temporarily locked"},
  {11, "Division by zero"},
  {13, "Type mismatch"},
  {14, "Out of string space"},
  {16, "Expression too complex"},
  {28, "Out of stack space"},
  {35, "Sub or Function not defined"},
  {48, "Error in loading DLL"},
  {51, "Internal error"},
  {52, "Bad file name or number"},
  {53, "File not found"},
  {54, "Bad file mode"},
  {55, "File already open"},
  {57, "Device I/O error"},
  {58, "File already exists"},
  {61, "Disk full"},
  {62, "Input past end of file"},
  {67, "Too many files"},
  {68, "Device unavailable"},
  {70, "Permission denied"},
  {71, "Disk not ready"},
  {74, "Can't rename with different drive"},
  {75, "Path/File access error"},
  {76, "Path not found"},
  {91, "Object variable not set"},
  {92, "For loop not initialized"},
  {94, "Invalid use of Null"},
  {322, "Can't create necessary temporary file"},
  {424, "Object required"},
  {429, "ActiveX component can't create object"},
  {430, "Class doesn't support Automation"},
  {432, "File name or class name not found during Automation operation"},
  {438, "Object doesn't support this property or method"},
  {440, "Automation error"},
  {445, "Object doesn't support this action"},
  {446, "Object doesn't support named arguments"},
  {447, "Object doesn't support current locale setting"},
  {448, "Named argument not found"},
  {449, "Argument not optional"},
  {450, "Wrong number of arguments or invalid property assignment"},
  {451, "Object not a collection"},
  {453, "Specified DLL function not found"},
  {457, "This key is already associated with an element of this collection"},
  {458, "Variable uses an Automation type not supported in VBScript"},
  {462, "The remote server machine does not exist or is unavailable"},
  {500, "Variable is undefined"},
  {501, "Illegal assignment"},
  {502, "Object not safe for scripting"},
  {503, "Object not safe for initializing"},
  {504, "Object not safe for creating"},
  {505, "Invalid or unqualified reference"},
  {506, "Class not defined"},
  {507, "An exception occurred"},
  {1001, "Out of memory"},
  {1002, "Syntax error"},
  {1003, "Expected ':'"},
  {1005, "Expected '('"},
  {1006, "Expected ')'"},
  {1007, "Expected ']'"},
  {1010, "Expected identifier"},
  {1011, "Expected '='"},
  {1012, "Expected 'If'"},
  {1013, "Expected 'To'"},
  {1014, "Expected 'End'"},
  {1015, "Expected 'Function'"},
  {1016, "Expected 'Sub'"},
  {1017, "Expected 'Then'"},
  {1018, "Expected 'Wend'"},
  {1019, "Expected 'Loop'"},
  {1020, "Expected 'Next'"},
  {1021, "Expected 'Case'"},
  {1022, "Expected 'Select'"},
  {1023, "Expected expression"},
  {1024, "Expected statement"},
  {1025, "Expected end of statement"},
  {1026, "Expected integer constant"},
  {1027, "Expected 'While' or 'Until'"},
  {1028, "Expected 'While', 'Until' or end of statement"},
  {1029, "Expected 'With'"},
  {1030, "Identifier too long"},
  {1031, "Invalid number"},
  {1032, "Invalid character"},
  {1033, "Unterminated string constant"},
  {1034, "Unterminated comment"},
  {1037, "Invalid use of 'Me' keyword"},
  {1038, "'loop' without 'do'"},
  {1039, "Invalid 'exit' statement"},
  {1040, "Invalid 'for' loop control variable"},
  {1041, "Name redefined"},
  {1042, "Must be first statement on the line"},
  {1043, "Cannot assign to non-ByVal argument"},
  {1044, "Cannot use parentheses when calling a Sub"},
  {1045, "Expected literal constant"},
  {1046, "Expected 'In'"},
  {1047, "Expected 'Class'"},
  {1048, "Must be defined inside a Class"},
  {1049, "Expected Let or Set or Get in property declaration"},
  {1050, "Expected 'Property'"},
  {1051, "Number of arguments must be consistent across properties specification"},
  {1052, "Cannot have multiple default property/method in a Class"},
  {1053, "Class initialize or terminate do not have arguments"},
  {1054, "Property set or let must have at least one argument"},
  {1055, "Unexpected 'Next'"},
  {1056, "'Default' can be specified only on 'Property' or 'Function' or 'Sub'"},
  {1057, "'Default' specification must also specify 'Public'"},
  {1058, "'Default' specification can only be on Property Get"},
  {5016, "Regular Expression object expected"},
  {5017, "Syntax error in regular expression"},
  {5018, "Unexpected quantifier"},
  {5019, "Expected ']' in regular expression"},
  {5020, "Expected ')' in regular expression"},
  {5021, "Invalid range in character set"},
  {32811, "Element not found"},
};

// Status codes of host calls with a number of the language's own, by code.
struct TStatusError
{
  // Unsigned, so the entries sort the way their hexadecimal codes read; as signed numbers, failure
  // codes would be negative.
  std::uint32_t Status;
  int Number;
};

// Several codes may share one number, as the many storage errors under 70 do, so a number cannot
// be turned back into the code it came from.
constexpr TStatusError StatusErrors[] = {
  {0x80004001u, 445}, // E_NOTIMPL
  {0x80004002u, 430}, // E_NOINTERFACE
  {0x80020001u, 438}, // DISP_E_UNKNOWNINTERFACE
  {0x80020003u, 438}, // DISP_E_MEMBERNOTFOUND
  {0x80020004u, 448}, // DISP_E_PARAMNOTFOUND
  {0x80020005u, 13},  // DISP_E_TYPEMISMATCH
  {0x80020006u, 438}, // DISP_E_UNKNOWNNAME
  {0x80020007u, 446}, // DISP_E_NONAMEDARGS
  {0x80020008u, 458}, // DISP_E_BADVARTYPE
  {0x8002000Au, 6},   // DISP_E_OVERFLOW
  {0x8002000Bu, 9},   // DISP_E_BADINDEX
  {0x8002000Cu, 447}, // DISP_E_UNKNOWNLCID
  {0x8002000Du, 10},  // DISP_E_ARRAYISLOCKED
  {0x8002000Eu, 450}, // DISP_E_BADPARAMCOUNT
  {0x8002000Fu, 449}, // DISP_E_PARAMNOTOPTIONAL
  {0x80020011u, 451}, // DISP_E_NOTACOLLECTION
  {0x80020012u, 11},  // DISP_E_DIVBYZERO
  {0x8002802Fu, 453}, // TYPE_E_DLLFUNCTIONNOTFOUND
  {0x80028CA0u, 13},  // TYPE_E_TYPEMISMATCH
  {0x80028CA1u, 9},   // TYPE_E_OUTOFBOUNDS
  {0x80028CA2u, 57},  // TYPE_E_IOERROR
  {0x80028CA3u, 322}, // TYPE_E_CANTCREATETMPFILE
  {0x80030002u, 432}, // STG_E_FILENOTFOUND
  {0x80030003u, 76},  // STG_E_PATHNOTFOUND
  {0x80030004u, 67},  // STG_E_TOOMANYOPENFILES
  {0x80030005u, 70},  // STG_E_ACCESSDENIED
  {0x80030008u, 7},   // STG_E_INSUFFICIENTMEMORY
  {0x80030012u, 67},  // STG_E_NOMOREFILES
  {0x80030013u, 70},  // STG_E_DISKISWRITEPROTECTED
  {0x8003001Du, 57},  // STG_E_WRITEFAULT
  {0x8003001Eu, 57},  // STG_E_READFAULT
  {0x80030020u, 75},  // STG_E_SHAREVIOLATION
  {0x80030021u, 70},  // STG_E_LOCKVIOLATION
  {0x80030050u, 58},  // STG_E_FILEALREADYEXISTS
  {0x80030070u, 61},  // STG_E_MEDIUMFULL
  {0x800300FCu, 53},  // STG_E_INVALIDNAME
  {0x800300FDu, 57},  // STG_E_UNKNOWN
  {0x80030100u, 70},  // STG_E_INUSE
  {0x80030101u, 70},  // STG_E_NOTCURRENT
  {0x80030103u, 57},  // STG_E_CANTSAVE
  {0x80040112u, 429}, // CLASS_E_NOTLICENSED
  {0x80040154u, 429}, // REGDB_E_CLASSNOTREG
  {0x800401E3u, 429}, // MK_E_UNAVAILABLE
  {0x800401E6u, 432}, // MK_E_INVALIDEXTENSION
  {0x800401EAu, 432}, // MK_E_CANTOPENFILE
  {0x800401F3u, 429}, // CO_E_CLASSSTRING
  {0x800401F5u, 429}, // CO_E_APPNOTFOUND
  {0x800401FEu, 429}, // CO_E_APPDIDNTREG
  {0x80070005u, 70},  // E_ACCESSDENIED
  {0x8007000Eu, 7},   // E_OUTOFMEMORY
  {0x80070057u, 5},   // E_INVALIDARG
  {0x800706BAu, 462}, // RPC_S_SERVER_UNAVAILABLE
  {0x80080005u, 429}, // CO_E_SERVER_EXEC_FAILURE
};

// Stops the build when an entry is added out of order, since ScriptErrorNumber finds its codes by
// binary search.
static_assert(std::ranges::is_sorted(StatusErrors, {}, &TStatusError::Status));

} // namespace

std::string ErrorText(int number)
{
  // lower_bound gives the first entry not below the number, which need not be the number itself: 8
  // lands on the entry for 9. The comparison below sorts that out, and a number without an entry
  // gets the general text.
  const auto found = std::lower_bound(std::begin(ErrorTexts), std::end(ErrorTexts), number,
                                      [](const TErrorText& entry, int key) { return entry.Number < key; });
  if (found != std::end(ErrorTexts) && found->Number == number)
    return found->Text;
  return "Unknown runtime error";
}

// The base class is built before the members, so it receives the description before FDescription
// takes the string over by move.
EScriptError::EScriptError(int number, std::string description, std::string source, int line, int column)
  : Exception(description),
    FNumber(number),
    FDescription(std::move(description)),
    FSource(std::move(source)),
    FLine(line),
    FColumn(column)
{}

// Runtime errors are thrown without a position; this sets one on the existing object and leaves
// its number and texts alone.
void EScriptError::SetPosition(int line, int column)
{
  FLine = line;
  FColumn = column;
}

void EScriptError::SetHelp(std::string file, int context)
{
  FHelpFile = std::move(file);
  FHelpContext = context;
}

// The table comes first, then the 0x800A range, which carries a script error number in its low 16
// bits: 0x800A01B6 gives 0x1B6 = 438. Any other code is returned unchanged, so an unlisted failure
// such as 0x80004005 becomes the negative number -2147467259.
int ScriptErrorNumber(Platform::HRESULT code)
{
  const auto bits = static_cast<std::uint32_t>(code);
  const auto found = std::lower_bound(std::begin(StatusErrors), std::end(StatusErrors), bits,
                                      [](const TStatusError& entry, std::uint32_t key) { return entry.Status < key; });
  if (found != std::end(StatusErrors) && found->Status == bits)
    return found->Number;
  if ((bits & 0xFFFF0000u) == 0x800A0000u)
    return static_cast<int>(bits & 0xFFFFu);
  return code;
}

// The record is optional: without one, the caller learns only that an exception happened. The
// return value is the same in both cases.
Platform::HRESULT ReportScriptError(const EScriptError& error, Platform::TExcepInfo* excepInfo)
{
  if (excepInfo) {
    // The error travels in SCode, and Code stays 0; RaiseHostError reads Code only when SCode is
    // S_OK.
    excepInfo->Code = 0;
    excepInfo->Description = error.Description();
    excepInfo->Source = error.Source();
    excepInfo->HelpFile = error.HelpFile();
    excepInfo->HelpContext = static_cast<std::uint32_t>(error.HelpContext());
    // Numbers from 1 to 65535 are packed into the 0x800A range, so 13 becomes 0x800A000D and
    // ScriptErrorNumber can unpack it. A negative number is already a status code and goes out as
    // it is.
    excepInfo->SCode = error.Number() > 0 && error.Number() <= 0xFFFF
      ? static_cast<Platform::HRESULT>(0x800A0000u | static_cast<std::uint32_t>(error.Number()))
      : error.Number();
    // An interrupted script stops at the call, in the language that made it.
    if (dynamic_cast<const EScriptInterrupted*>(&error))
      excepInfo->SCode = Platform::E_SCRIPT_CALL_INTERRUPTED;
  }
  return Platform::DISP_E_EXCEPTION;
}

void RaiseHostError(Platform::HRESULT status, const Platform::TExcepInfo& info)
{
  // Only DISP_E_EXCEPTION says that the record was filled in. For any other status the record is
  // ignored and the status alone gives the number: 0x80020006 raises 438 with its standard text.
  if (status != Platform::DISP_E_EXCEPTION)
    RaiseRuntimeError(ScriptErrorNumber(status));
  // Checked before the number is worked out, so an interruption goes on as its own type through
  // nested calls and is not turned into an ordinary error.
  if (info.SCode == Platform::E_SCRIPT_CALL_INTERRUPTED)
    throw EScriptInterrupted();
  // SCode takes precedence; Code serves hosts that report a plain number instead.
  const int number = info.SCode != Platform::S_OK ? ScriptErrorNumber(info.SCode) : info.Code;
  // The host's own text is kept when there is one. The table fills in only for positive numbers,
  // so a raw status code without a text keeps an empty description.
  std::string description = info.Description.empty() && number > 0 ? ErrorText(number) : info.Description;
  EScriptError error(number, std::move(description), info.Source);
  error.SetHelp(info.HelpFile, static_cast<int>(info.HelpContext));
  throw error;
}

// Its number is 0, which ReportScriptError would pass on as an SCode of 0, the value of S_OK. That
// is why the type is tested there and a code of its own is set.
EScriptInterrupted::EScriptInterrupted() : EScriptError(0, "Script execution interrupted.", RuntimeErrorSource) {}

// Always throws, so callers may end a function or a switch branch with it and need no return after
// it.
void RaiseRuntimeError(int number)
{
  throw EScriptError(number, ErrorText(number), RuntimeErrorSource);
}

// Adds the name concerned to the standard text, as in "Variable is undefined: 'total'" for number
// 500.
void RaiseRuntimeError(int number, std::string_view name)
{
  throw EScriptError(number, ErrorText(number) + ": '" + std::string(name) + "'", RuntimeErrorSource);
}

// Unlike a runtime error, a compile error gets its line and column at once, and its own source
// text tells the two kinds apart.
void RaiseCompileError(int number, int line, int column)
{
  throw EScriptError(number, ErrorText(number), CompileErrorSource, line, column);
}

} // namespace Kavlo::VBScript
