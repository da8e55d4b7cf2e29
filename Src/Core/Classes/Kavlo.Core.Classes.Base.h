#pragma once

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

// The object-model vocabulary every engine module uses.
namespace Kavlo {

using Platform::IInterface;
using Platform::IInterfacePtr;
using Platform::InterfaceCast;
using Platform::Supports;
using Platform::TGUID;

} // namespace Kavlo
