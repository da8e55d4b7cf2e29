#include "VBScript/Kavlo.VBScript.Objects.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <algorithm>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

HRESULT ReportError(const EScriptError& error, TExcepInfo* excepInfo)
{
  if (excepInfo) {
    excepInfo->Code = 0;
    excepInfo->Description = error.Description();
    excepInfo->Source = error.Source();
    excepInfo->SCode = error.Number() > 0 && error.Number() <= 0xFFFF
                         ? static_cast<HRESULT>(0x800A0000u | static_cast<std::uint32_t>(error.Number()))
                         : error.Number();
  }
  return DISP_E_EXCEPTION;
}

// The arguments of an Invoke, first argument first, with a put's value last.
std::vector<Variant> NaturalOrder(const TDispParams& params)
{
  std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
  if (!params.NamedArgs.empty() && !args.empty()) {
    // The named put value sits at the front of Args, so now at the back.
    return args;
  }
  return args;
}

} // namespace

TClassInstance::TClassInstance(TClassPtr cls, std::weak_ptr<TRuntime> runtime)
  : Fields(cls->FieldNames.size()), FClass(std::move(cls)), FRuntime(std::move(runtime))
{
}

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
    runtime->Run(*FClass->Terminate, {}, standIn, false);
  } catch (const std::exception&) {
    // An error in Class_Terminate has nobody to report to.
  }
}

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
  ids[0] = found->second + 1;
  return names.size() > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

TDispMemberKind TClassInstance::GetMemberKind(DISPID member)
{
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
  const std::shared_ptr<TRuntime> runtime = FRuntime.lock();
  if (!runtime)
    return E_UNEXPECTED;
  std::vector<Variant> args = NaturalOrder(params);
  try {
    Variant value = runtime->CallMember(*this, FClass->Members[static_cast<std::size_t>(index)], flags, args);
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    return ReportError(error, excepInfo);
  }
}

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
    Variant value = runtime->Run(*FProc, args, nullptr, false);
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    return ReportError(error, excepInfo);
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

void TErrObject::Set(int number, std::string description, std::string source)
{
  Number = number;
  Description = std::move(description);
  Source = std::move(source);
}

namespace {

enum TErrMember : DISPID { emNumber = 0, emDescription = 1, emSource, emHelpFile, emHelpContext, emRaise, emClear };

constexpr std::pair<std::string_view, DISPID> ErrMembers[] = {
  {"number", emNumber},     {"description", emDescription}, {"source", emSource}, {"helpfile", emHelpFile},
  {"helpcontext", emHelpContext}, {"raise", emRaise},       {"clear", emClear},
};

} // namespace

HRESULT TErrObject::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  std::fill(ids.begin(), ids.end(), DISPID_UNKNOWN);
  if (names.empty())
    return DISP_E_UNKNOWNNAME;
  for (const auto& [name, id] : ErrMembers)
    if (SameName(name, names[0])) {
      ids[0] = id;
      return S_OK;
    }
  return DISP_E_UNKNOWNNAME;
}

TDispMemberKind TErrObject::GetMemberKind(DISPID member)
{
  if (member == emRaise || member == emClear)
    return TDispMemberKind::dmkMethod;
  return member >= emNumber && member <= emHelpContext ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
}

HRESULT TErrObject::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                           TExcepInfo* excepInfo, std::uint32_t*)
{
  std::vector<Variant> args = NaturalOrder(params);
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  try {
    if (put && args.size() != 1)
      return DISP_E_BADPARAMCOUNT;
    Variant value;
    switch (member) {
    case emNumber:
      if (put)
        Number = ToLong(args[0]);
      else
        value = Variant(static_cast<std::int32_t>(Number));
      break;
    case emDescription:
      if (put)
        Description = ToText(args[0]);
      else
        value = Variant(Description);
      break;
    case emSource:
      if (put)
        Source = ToText(args[0]);
      else
        value = Variant(Source);
      break;
    case emHelpFile:
      if (put)
        HelpFile = ToText(args[0]);
      else
        value = Variant(HelpFile);
      break;
    case emHelpContext:
      if (put)
        HelpContext = ToLong(args[0]);
      else
        value = Variant(static_cast<std::int32_t>(HelpContext));
      break;
    case emClear:
      Clear();
      break;
    case emRaise: {
      if (args.empty() || args.size() > 5)
        return DISP_E_BADPARAMCOUNT;
      const int number = ToLong(args[0]);
      if (number == 0)
        RaiseRuntimeError(reInvalidCall);
      std::string source = args.size() > 1 && !args[1].IsEmpty() ? ToText(args[1]) : std::string(RuntimeErrorSource);
      std::string description =
        args.size() > 2 && !args[2].IsEmpty() ? ToText(args[2]) : (number > 0 && number < 65536 ? ErrorText(number)
                                                                                                : std::string());
      throw EScriptError(number, std::move(description), std::move(source));
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    if (excepInfo) {
      excepInfo->Description = error.Description();
      excepInfo->Source = error.Source();
      excepInfo->SCode = error.Number();
      if (error.Number() > 0 && error.Number() <= 0xFFFF)
        excepInfo->SCode = static_cast<HRESULT>(0x800A0000u | static_cast<std::uint32_t>(error.Number()));
    }
    return DISP_E_EXCEPTION;
  }
}

} // namespace Kavlo::VBScript
