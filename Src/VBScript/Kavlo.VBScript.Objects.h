#pragma once

#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "VBScript/Kavlo.VBScript.Code.h"

#include <memory>
#include <span>
#include <vector>

// The objects a script makes itself: instances of its classes and the Err
// object. Both are dispatch objects, so hosts and other engines reach them
// the same way scripts reach host objects.
namespace Kavlo::VBScript {

class TRuntime;

// An instance of a script class. Class_Terminate runs when the last
// reference goes, on the thread that drops it.
class TClassInstance final : public Platform::IDispatch, public std::enable_shared_from_this<TClassInstance>
{
public:
  TClassInstance(TClassPtr cls, std::weak_ptr<TRuntime> runtime);
  ~TClassInstance() override;

  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

  // The public member of that name, nullptr when none.
  const TClassMember* FindMember(std::string_view name, bool publicOnly) const;
  const TClassPtr& Class() const { return FClass; }
  std::vector<Platform::Variant> Fields;

private:
  TClassPtr FClass;
  std::weak_ptr<TRuntime> FRuntime;
  bool FTerminated = false;
};

// What GetRef gives: a Sub or Function called through the object's
// default member.
class TProcedureRef : public Platform::IDispatch
{
public:
  TProcedureRef(TProcedurePtr proc, std::weak_ptr<TRuntime> runtime)
    : FProc(std::move(proc)), FRuntime(std::move(runtime))
  {}

  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

private:
  TProcedurePtr FProc;
  std::weak_ptr<TRuntime> FRuntime;
};

class EScriptError;

// Err: the number, texts and source of the last runtime error.
class TErrObject : public Platform::IDispatch
{
public:
  int Number = 0;
  std::string Description;
  std::string Source;
  std::string HelpFile;
  int HelpContext = 0;

  void Clear();
  void Set(const EScriptError& error);
  // Err.Raise number [, source, description, help file, help context].
  [[noreturn]] void Raise(std::span<const Platform::Variant> args) const;

  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;
};

} // namespace Kavlo::VBScript
