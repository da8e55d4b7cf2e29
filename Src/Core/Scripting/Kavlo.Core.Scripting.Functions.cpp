/*
 * Registers with the scripting service what scripts may use: a table that maps action methods to
 * script names, the global function wrapper class and a set of named constants.
 * RegisterScriptFunctions drives it all, resolving the service once and passing it down to the
 * helpers. An atomic flag makes later calls return at once, until ResetScriptFunctionsRegistration
 * clears it.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Functions.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <atomic>
#include <cstdint>

namespace Kavlo {

using Platform::Variant;

namespace {

// Records this code's own work only; it does not look at what the service holds.
std::atomic<bool> GRegistered{false};

// The action's methods every script's Action object offers.
constexpr TScriptMethodEntry ActionScriptMethods[] = {
  {"SendMessageFromScript", "SendLogMessage", TScriptMethodCall::smcProc},
  {"ExpandExpressionFromScript", "ExpandExpression", TScriptMethodCall::smcFunction},
  {"SetLogTitle"},
  {"SetVariable"},
  {"GetChildAction", "ChildActions"},
  {"GetParent", "Parent"},
  {"SendProgress"},
  {"Sleep"},
  {"Echo"},
  {"SendMetricInt", "SendIntegerMetric"},
  {"SendMetricString", "SendStringMetric"},
  {"EncryptString"},
  {"DecryptString"},
};
// Where an entry has a second text, that is the name scripts use: a script calls SendLogMessage
// and reaches SendMessageFromScript. An entry with one text, such as Echo, keeps its name.
const TScriptMethodTable ActionScriptMethodTable(&TZBAction::ClassMeta, ActionScriptMethods);

// How the command-line builder quotes an argument, by the names scripts pass.
void RegisterQuotingConstants(ICoreScriptingService& service)
{
  const std::pair<const char*, TQuoted> quoting[] = {{"qtNone", TQuoted::qtNone},
                                                     {"qtSingle", TQuoted::qtSingle},
                                                     {"qtDouble", TQuoted::qtDouble},
                                                     {"qtAutoSingle", TQuoted::qtAutoSingle},
                                                     {"qtAutoDouble", TQuoted::qtAutoDouble}};
  // The cast gives these constants the same unsigned byte type as the byte table below. It passes
  // on the enum's ordinal, so reordering TQuoted changes what scripts receive.
  for (const auto& [name, value] : quoting)
    service.RegisterConstant(name, Variant(static_cast<std::uint8_t>(value)));
}

// Each constant as the smallest integer type its value fits.
void RegisterConstants(ICoreScriptingService& service)
{
  // Names from different sets may share a value: lfXML, mbOK and btFull are all 0. The message box
  // values are meant to be added up to a style: mbYESNOCANCEL 3 plus mbICONQUESTION 32 plus
  // mbDEFBUTTON2 256 makes 291.
  const std::pair<const char*, std::uint8_t> bytes[] = {{"lfXML", 0},
                                                        {"lfHTML", 1},
                                                        {"lfText", 2},
                                                        {"mbOK", 0},
                                                        {"mbOKCANCEL", 1},
                                                        {"mbABORTRETRYIGNORE", 2},
                                                        {"mbYESNOCANCEL", 3},
                                                        {"mbRETRYCANCEL", 5},
                                                        {"mbICONHAND", 16},
                                                        {"mbICONQUESTION", 32},
                                                        {"mbICONEXCLAMATION", 48},
                                                        {"mbICONASTERISK", 64},
                                                        {"mbDEFBUTTON1", 0},
                                                        {"mrOK", 1},
                                                        {"mrCANCEL", 2},
                                                        {"mrABORT", 3},
                                                        {"mrRETRY", 4},
                                                        {"mrIGNORE", 5},
                                                        {"mrYES", 6},
                                                        {"mrNO", 7},
                                                        {"mrCLOSE", 8},
                                                        {"mrHELP", 9},
                                                        {"btFull", 0},
                                                        {"btFromCurrent", 1},
                                                        {"btSelected", 2},
                                                        {"btSelectedAndChilren", 3},
                                                        {"ForReading", 1},
                                                        {"ForWriting", 2},
                                                        {"ForAppending", 8},
                                                        {"TristateFalse", 0},
                                                        {"TristateUseDefault", 2},
                                                        {"stInformation", 0},
                                                        {"stSuccess", 1},
                                                        {"stWarning", 2},
                                                        {"stError", 3},
                                                        {"stDebug", 4}};
  for (const auto& [name, value] : bytes)
    service.RegisterConstant(name, Variant(value));
  // These begin one past what an unsigned byte holds; cut to a byte, 256, 512 and 768 would all
  // become 0.
  const std::pair<const char*, std::uint16_t> words[] = {
    {"mbDEFBUTTON2", 256}, {"mbDEFBUTTON3", 512}, {"mbDEFBUTTON4", 768}};
  for (const auto& [name, value] : words)
    service.RegisterConstant(name, Variant(value));
  // Kept apart from the tables because it is signed: as an unsigned byte, -1 would reach scripts
  // as 255 and a comparison with -1 would fail.
  service.RegisterConstant("TristateTrue", Variant(static_cast<std::int8_t>(-1)));
  RegisterQuotingConstants(service);
}

} // namespace

void RegisterScriptFunctions()
{
  if (GRegistered)
    return;
  // Resolved before anything is registered: when no service exists, this raises with nothing done
  // and the flag still clear, so a later call can try again.
  const ICoreScriptingServicePtr service = TCoreIoC::Resolve<ICoreScriptingService>();
  ActionScriptMethodTable.RegisterWith(*service);
  service->RegisterGlobalWrapper(TGlobalScriptFunctionsWrapper::ClassMeta());
  RegisterConstants(*service);
  // Comes last: were it set first, an exception in one of the steps above would leave the rest
  // unregistered, and later calls would return at once.
  GRegistered = true;
}

void ResetScriptFunctionsRegistration()
{
  // Removes nothing from the service. Called while the service's tables are still full, it would
  // make the next RegisterScriptFunctions register everything on top of what is there.
  GRegistered = false;
}

} // namespace Kavlo
