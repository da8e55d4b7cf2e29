#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <exception>
#include <memory>
#include <string_view>

namespace Kavlo {

// A sink for diagnostic messages that hosts and modules may install. Every
// method returns the logger so that calls chain. The engine calls it from
// any thread.
class KAVLO_API ILogger : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A717A040-4493-458F-91B2-6F6E2AFB496F}");

  virtual ILogger& Debug(std::string_view message) = 0;
  virtual ILogger& Debug(std::string_view message, const std::exception& error) = 0;
  virtual ILogger& Info(std::string_view message) = 0;
  virtual ILogger& Info(std::string_view message, const std::exception& error) = 0;
  virtual ILogger& Warn(std::string_view message) = 0;
  virtual ILogger& Warn(std::string_view message, const std::exception& error) = 0;
  virtual ILogger& Error(std::string_view message) = 0;
  virtual ILogger& Error(std::string_view message, const std::exception& error) = 0;
};

using ILoggerPtr = std::shared_ptr<ILogger>;

// Discards everything.
class KAVLO_API TNullLogger : public ILogger
{
public:
  ILogger& Debug(std::string_view) override { return *this; }
  ILogger& Debug(std::string_view, const std::exception&) override { return *this; }
  ILogger& Info(std::string_view) override { return *this; }
  ILogger& Info(std::string_view, const std::exception&) override { return *this; }
  ILogger& Warn(std::string_view) override { return *this; }
  ILogger& Warn(std::string_view, const std::exception&) override { return *this; }
  ILogger& Error(std::string_view) override { return *this; }
  ILogger& Error(std::string_view, const std::exception&) override { return *this; }
};

// The process-wide logger slot; it starts with a TNullLogger. Safe from any
// thread.
class KAVLO_API TDiagnostics
{
public:
  static ILoggerPtr Log();
  // Installs a logger; nullptr puts a TNullLogger back.
  static void SetLog(ILoggerPtr logger);
};

} // namespace Kavlo
