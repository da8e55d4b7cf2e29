/*
 * Lets script class instances, procedure references and the error state be called through the
 * dispatch interface. A caller turns a name into an id with GetIDsOfNames, then passes the id to
 * Invoke, which puts the arguments in natural order and does the work. Instances and procedure
 * references hold their runtime weakly: once it is gone, Invoke answers E_UNEXPECTED. Script
 * errors become an HRESULT and exception info at the edge of Invoke, while other exceptions pass
 * through.
 */
#include "VBScript/Kavlo.VBScript.Objects.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.ScriptObject.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <algorithm>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// The arguments of an Invoke, first argument first, with a put's value last.
std::vector<Variant> NaturalOrder(const TDispParams& params)
{
  // Dispatch arguments arrive last first: o.P(1, 2) = 9 comes as {9, 2, 1} and leaves as {1, 2,
  // 9}, with the value at the back, where TMachine::CallMember takes it from.
  std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
  if (!params.NamedArgs.empty() && !args.empty()) {
    // The named put value sits at the front of Args, so now at the back.
    return args;
  }
  return args;
}

} // namespace

// Members are initialised in the order the class declares them, so Fields has to be declared ahead
// of FClass: its size is read through cls, which the FClass initialiser empties.
TClassInstance::TClassInstance(TClassPtr cls, std::weak_ptr<TRuntime> runtime)
  : Fields(cls->FieldNames.size()), FClass(std::move(cls)), FRuntime(std::move(runtime))
{}

// The guard is the first local and so is destroyed last, which releases the fields on each way
// out, after Class_Terminate has had its chance to run. Without a live runtime the script code is
// skipped and only the fields are let go.
TClassInstance::~TClassInstance()
{
  // A list of a million objects each holding the next goes one at a time.
  struct TReleaseFields
  {
    std::vector<Variant>& Fields;
    ~TReleaseFields() { ReleaseNested(Fields); }
  } releaseFields{Fields};
  if (FTerminated || !FClass->Terminate)
    return;
  const std::shared_ptr<TRuntime> runtime = FRuntime.lock();
  if (!runtime)
    return;
  // The dying object cannot be shared any more: a stand-in with the same
  // fields serves as Me while Class_Terminate runs.
  auto standIn = std::make_shared<TClassInstance>(FClass, FRuntime);
  standIn->FTerminated = true;
  standIn->Fields = std::move(Fields);
  try {
    // No exception may get out of here, since one that escapes a destructor ends the program.
    runtime->Run(*FClass->Terminate, {}, standIn, false);
  } catch (const std::exception&) {
    // An error in Class_Terminate has nobody to report to.
  }
}

// The index is searched by folded name, so its keys must have been made with FoldName too. With
// publicOnly, a private member looks the same as a missing one.
const TClassMember* TClassInstance::FindMember(std::string_view name, bool publicOnly) const
{
  auto found = FClass->MemberIndex.find(FoldName(name));
  if (found == FClass->MemberIndex.end())
    return nullptr;
  const TClassMember& member = FClass->Members[static_cast<std::size_t>(found->second)];
  return publicOnly && !member.IsPublic ? nullptr : &member;
}

HRESULT TClassInstance::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  std::fill(ids.begin(), ids.end(), DISPID_UNKNOWN);
  if (names.empty())
    return DISP_E_UNKNOWNNAME;
  auto found = FClass->MemberIndex.find(FoldName(names[0]));
  if (found == FClass->MemberIndex.end() || !FClass->Members[static_cast<std::size_t>(found->second)].IsPublic)
    return DISP_E_UNKNOWNNAME;
  // Ids are the member's index plus one, because 0 is DISPID_VALUE: the first member gets 1, and
  // id 3 leads back to index 2. Further names would be named arguments, which are not supported,
  // so the call then fails although the first id is filled in.
  ids[0] = found->second + 1;
  return names.size() > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

TDispMemberKind TClassInstance::GetMemberKind(DISPID member)
{
  // Undoes the plus one of GetIDsOfNames. A class without a default member has a negative
  // DefaultMember, which the range check turns away, as it does DISPID_UNKNOWN (-1, so index -2).
  const int index = member == DISPID_VALUE ? FClass->DefaultMember : member - 1;
  if (index < 0 || index >= static_cast<int>(FClass->Members.size()))
    return TDispMemberKind::dmkUnknown;
  const TClassMember& entry = FClass->Members[static_cast<std::size_t>(index)];
  return entry.Method ? TDispMemberKind::dmkMethod : TDispMemberKind::dmkProperty;
}

HRESULT TClassInstance::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                               TExcepInfo* excepInfo, std::uint32_t*)
{
  const int index = member == DISPID_VALUE ? FClass->DefaultMember : member - 1;
  if (index < 0 || index >= static_cast<int>(FClass->Members.size()))
    return DISP_E_MEMBERNOTFOUND;
  // The locked pointer keeps the runtime alive until the call is over, even if the script drops
  // the last other reference to it.
  const std::shared_ptr<TRuntime> runtime = FRuntime.lock();
  if (!runtime)
    return E_UNEXPECTED;
  std::vector<Variant> args = NaturalOrder(params);
  try {
    Variant value = runtime->CallMember(*this, FClass->Members[static_cast<std::size_t>(index)], flags, args);
    // The caller may pass no result, and the value is then dropped. After an error the caller's
    // result is left untouched.
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    return ReportScriptError(error, excepInfo);
  }
}

// A procedure reference has no named members; it can only be called through DISPID_VALUE.
HRESULT TProcedureRef::GetIDsOfNames(std::span<const std::string>, std::span<DISPID> ids)
{
  std::fill(ids.begin(), ids.end(), DISPID_UNKNOWN);
  return DISP_E_UNKNOWNNAME;
}

TDispMemberKind TProcedureRef::GetMemberKind(DISPID member)
{
  return member == DISPID_VALUE ? TDispMemberKind::dmkMethod : TDispMemberKind::dmkUnknown;
}

HRESULT TProcedureRef::Invoke(DISPID member, TDispatchFlags, TDispParams& params, Variant* result,
                              TExcepInfo* excepInfo, std::uint32_t*)
{
  if (member != DISPID_VALUE)
    return DISP_E_MEMBERNOTFOUND;
  const std::shared_ptr<TRuntime> runtime = FRuntime.lock();
  if (!runtime)
    return E_UNEXPECTED;
  std::vector<Variant> args = NaturalOrder(params);
  try {
    // Runs without a Me. The dispatch flags are not looked at, so a put runs the procedure as
    // well, with its value as the last argument.
    Variant value = runtime->Run(*FProc, args, nullptr, false);
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    return ReportScriptError(error, excepInfo);
  }
}

void TErrObject::Clear()
{
  Number = 0;
  Description.clear();
  Source.clear();
  HelpFile.clear();
  HelpContext = 0;
}

void TErrObject::Set(const EScriptError& error)
{
  Number = error.Number();
  Description = error.Description();
  Source = error.Source();
  HelpFile = error.HelpFile();
  HelpContext = error.HelpContext();
}

// Takes number, source, description, help file and help context, in that order. Invoke has made
// sure that at least the number is there. The fields stay as they are; the new error leaves only
// as an exception.
void TErrObject::Raise(std::span<const Variant> args) const
{
  const int given = ToLong(args[0]);
  // Negative numbers pass, so full HRESULT values can be raised: 65535 and -2147221503 are
  // accepted, 0 and 65536 are not.
  if (given == 0 || given > 0xFFFF)
    RaiseRuntimeError(reInvalidCall);
  const int number = ScriptErrorNumber(given);
  // What the call leaves out stays as the last error had it.
  auto textArg = [&](std::size_t index, const std::string& kept) {
    // An argument passed as Empty counts as left out, so a later one can be given without those
    // before it.
    return index < args.size() && !args[index].IsEmpty() ? ToText(args[index]) : kept;
  };
  std::string source = textArg(1, Source.empty() ? std::string(RuntimeErrorSource) : Source);
  // With no description given or kept, the text comes from the number.
  std::string description = textArg(2, Description.empty() ? ErrorText(number) : Description);
  EScriptError error(number, std::move(description), std::move(source));
  error.SetHelp(textArg(3, HelpFile), args.size() > 4 && !args[4].IsEmpty() ? ToLong(args[4]) : HelpContext);
  throw error;
}

namespace {

// Number is 0, the same as DISPID_VALUE, which makes it the default member: reading the object
// itself gives the error number.
enum class TErrMember : DISPID { Number = 0, Description, Source, HelpFile, HelpContext, Raise, Clear };

// A new member needs an enumerator, a row here and a case in Invoke; without the case, Invoke
// answers DISP_E_MEMBERNOTFOUND.
constexpr TScriptMember ErrMembers[] = {
  ScriptProperty("number", TErrMember::Number),
  ScriptProperty("description", TErrMember::Description),
  ScriptProperty("source", TErrMember::Source),
  ScriptProperty("helpfile", TErrMember::HelpFile),
  ScriptProperty("helpcontext", TErrMember::HelpContext),
  ScriptMethod("raise", TErrMember::Raise),
  ScriptMethod("clear", TErrMember::Clear),
};
const TScriptMemberTable ErrMemberTable("VBScript Err", ErrMembers);

} // namespace

HRESULT TErrObject::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  std::fill(ids.begin(), ids.end(), DISPID_UNKNOWN);
  if (names.empty())
    return DISP_E_UNKNOWNNAME;
  ids[0] = ErrMemberTable.NumberOf(names[0]);
  return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

TDispMemberKind TErrObject::GetMemberKind(DISPID member)
{
  return ErrMemberTable.KindOf(member);
}

HRESULT TErrObject::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                           TExcepInfo* excepInfo, std::uint32_t*)
{
  std::vector<Variant> args = NaturalOrder(params);
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  try {
    // Checked before the switch because each put below reads args[0].
    if (put && args.size() != 1)
      return DISP_E_BADPARAMCOUNT;
    Variant value;
    switch (static_cast<TErrMember>(member)) {
    case TErrMember::Number:
      if (put)
        Number = ToLong(args[0]);
      else
        value = Variant(static_cast<std::int32_t>(Number));
      break;
    case TErrMember::Description:
      if (put)
        Description = ToText(args[0]);
      else
        value = Variant(Description);
      break;
    case TErrMember::Source:
      if (put)
        Source = ToText(args[0]);
      else
        value = Variant(Source);
      break;
    case TErrMember::HelpFile:
      if (put)
        HelpFile = ToText(args[0]);
      else
        value = Variant(HelpFile);
      break;
    case TErrMember::HelpContext:
      if (put)
        HelpContext = ToLong(args[0]);
      else
        value = Variant(static_cast<std::int32_t>(HelpContext));
      break;
    case TErrMember::Clear:
      Clear();
      break;
    case TErrMember::Raise:
      if (args.empty() || args.size() > 5)
        return DISP_E_BADPARAMCOUNT;
      // Raise leaves by an exception on every path, so control does not run on into default; the
      // handler below reports the error.
      Raise(args);
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
    // A put or Clear gives Empty as its result.
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    return ReportScriptError(error, excepInfo);
  }
}

} // namespace Kavlo::VBScript
