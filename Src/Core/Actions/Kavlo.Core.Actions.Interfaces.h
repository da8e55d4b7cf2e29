#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// The level of a run message.
enum class TStatusTag { Information, Success, Warning, Error, Debug };

// What an action offers to the project objects it works on: expansion of
// their texts, run messages, its stop flag and its variables.
class IZBActionInternal : public virtual IInterface
{
public:
  // Expands text with the current variable values. False (after the action
  // sent an Error message naming label) when the expansion fails, or when
  // errorIfEmpty is set and the result is empty.
  virtual bool TryExpandExpression(const std::string& label, const std::string& text, bool errorIfEmpty,
                                   std::string& result) = 0;
  virtual void SendMessage(const std::string& text, TStatusTag tag) = 0;
  virtual bool IsStopSignalled() = 0;
  // The variable's value as seen from the action's namespace chain.
  virtual Platform::Variant GetVariableValue(const std::string& name) = 0;
};

using IZBActionInternalPtr = std::shared_ptr<IZBActionInternal>;

} // namespace Kavlo
