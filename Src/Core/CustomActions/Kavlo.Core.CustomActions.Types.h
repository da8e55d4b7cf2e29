#pragma once

#include "Platform/Kavlo.Platform.Api.h"

// The classes of the package model in the service container.
namespace Kavlo {

class KAVLO_API TCustomActionTypes
{
public:
  TCustomActionTypes() = delete;

  // Registers each definition interface with its class, a new object at
  // every resolution. Runs once per process: a second call raises the
  // container's duplicate-registration error.
  static void RegisterTypes();
};

} // namespace Kavlo
