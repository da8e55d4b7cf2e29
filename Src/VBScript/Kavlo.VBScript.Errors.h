#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <string>
#include <string_view>

// The errors a script meets: VBScript's numbered runtime and compilation
// errors with their texts, and the exception that carries one.
namespace Kavlo::VBScript {

// Runtime error numbers.
enum TRuntimeError : int {
  reInvalidCall = 5,
  reOverflow = 6,
  reOutOfMemory = 7,
  reSubscriptOutOfRange = 9,
  reArrayLocked = 10,
  reDivisionByZero = 11,
  reTypeMismatch = 13,
  reOutOfStringSpace = 14,
  reExpressionTooComplex = 16,
  reOutOfStack = 28,
  reFileNotFound = 53,
  reBadFileMode = 54,
  reDeviceIO = 57,
  reFileExists = 58,
  reInputPastEnd = 62,
  rePermissionDenied = 70,
  rePathFileAccess = 75,
  rePathNotFound = 76,
  reUndefinedProcedure = 35,
  reObjectNotSet = 91,
  reForNotInitialized = 92,
  reInvalidUseOfNull = 94,
  reObjectRequired = 424,
  reCannotCreateObject = 429,
  reNoSuchMember = 438,
  reNoNamedArguments = 446,
  reBadLocale = 447,
  reArgumentNotOptional = 449,
  reWrongArgumentCount = 450,
  reNotACollection = 451,
  reDuplicateKey = 457,
  reUnsupportedType = 458,
  reUndefinedVariable = 500,
  reIllegalAssignment = 501,
  reUnqualifiedReference = 505,
  reUndefinedClass = 506,
  reExpectedRegExp = 5016,
  reRegExpSyntax = 5017,
  reElementNotFound = 32811,
};

// Compilation error numbers.
enum TCompileError : int {
  ceSyntax = 1002,
  ceExpectedColon = 1003,
  ceExpectedLParen = 1005,
  ceExpectedRParen = 1006,
  ceExpectedIdentifier = 1010,
  ceExpectedEqual = 1011,
  ceExpectedIf = 1012,
  ceExpectedTo = 1013,
  ceExpectedEnd = 1014,
  ceExpectedFunction = 1015,
  ceExpectedSub = 1016,
  ceExpectedThen = 1017,
  ceExpectedWend = 1018,
  ceExpectedLoop = 1019,
  ceExpectedNext = 1020,
  ceExpectedCase = 1021,
  ceExpectedSelect = 1022,
  ceExpectedExpression = 1023,
  ceExpectedStatement = 1024,
  ceExpectedEndOfStatement = 1025,
  ceExpectedInteger = 1026,
  ceExpectedWhileUntil = 1027,
  ceExpectedWhileUntilEnd = 1028,
  ceExpectedWith = 1029,
  ceInvalidNumber = 1031,
  ceInvalidCharacter = 1032,
  ceUnterminatedString = 1033,
  ceInvalidMe = 1037,
  ceLoopWithoutDo = 1038,
  ceInvalidExit = 1039,
  ceInvalidForVariable = 1040,
  ceNameRedefined = 1041,
  ceMustBeFirstStatement = 1042,
  ceParenthesesOnSub = 1044,
  ceExpectedLiteral = 1045,
  ceExpectedIn = 1046,
  ceExpectedClass = 1047,
  ceMustBeInClass = 1048,
  ceExpectedPropertyKind = 1049,
  ceExpectedProperty = 1050,
  ceInconsistentPropertyArguments = 1051,
  ceMultipleDefaults = 1052,
  ceInitTerminateArguments = 1053,
  cePropertyNeedsArgument = 1054,
  ceUnexpectedNext = 1055,
  ceDefaultNotOnMember = 1056,
  ceDefaultNotPublic = 1057,
  ceDefaultNotGet = 1058,
};

inline constexpr const char* RuntimeErrorSource = "VBScript runtime error";
inline constexpr const char* CompileErrorSource = "VBScript compilation error";

// The standard text of an error number; "Unknown runtime error" for others.
KAVLO_API std::string ErrorText(int number);

// A script error: its number, description, source, help file and context,
// and where it happened (1-based line, 0-based column; 0 and -1 when not
// known).
class KAVLO_API EScriptError : public Exception
{
public:
  // The error's parts; the message is the description. None of the
  // accessors raises.
  EScriptError(int number, std::string description, std::string source, int line = 0, int column = -1);

  int Number() const { return FNumber; }
  const std::string& Description() const { return FDescription; }
  const std::string& Source() const { return FSource; }
  int Line() const { return FLine; }
  int Column() const { return FColumn; }
  bool HasPosition() const { return FLine > 0; }
  void SetPosition(int line, int column);
  const std::string& HelpFile() const { return FHelpFile; }
  int HelpContext() const { return FHelpContext; }
  void SetHelp(std::string file, int context);

private:
  int FNumber;
  std::string FDescription;
  std::string FSource;
  std::string FHelpFile;
  int FHelpContext = 0;
  int FLine;
  int FColumn;
};

// The embedder stopped the script; On Error Resume Next does not catch it.
class KAVLO_API EScriptInterrupted : public EScriptError
{
public:
  // Number 0, "Script execution interrupted.".
  EScriptInterrupted();
};

// The error number a status code from a host call stands for: the
// language's number for a well-known code, the low word of a code of the
// language's own facility (0x800A....), any other code as it is.
KAVLO_API int ScriptErrorNumber(Platform::HRESULT code);

// Raises the error a failed host call reported: for DISP_E_EXCEPTION the
// one its record describes (number, description, source, help file and
// context; EScriptInterrupted for a record of the status 0xA0000001, a call
// the embedder's interrupt ended), otherwise the one the status code stands
// for.
[[noreturn]] KAVLO_API void RaiseHostError(Platform::HRESULT status, const Platform::TExcepInfo& info);

// Describes a script error in the exception record of a host call (a
// number of the language's own in its facility, any other as it is; an
// EScriptInterrupted as the status 0xA0000001); gives DISP_E_EXCEPTION.
KAVLO_API Platform::HRESULT ReportScriptError(const EScriptError& error, Platform::TExcepInfo* excepInfo);

// Raises runtime error `number` with its standard text.
[[noreturn]] KAVLO_API void RaiseRuntimeError(int number);
// Raises runtime error `number` with its standard text and the name it is
// about ("Type mismatch: 'Sign'").
[[noreturn]] KAVLO_API void RaiseRuntimeError(int number, std::string_view name);
// Raises compilation error `number` at a position.
[[noreturn]] KAVLO_API void RaiseCompileError(int number, int line, int column);

} // namespace Kavlo::VBScript
