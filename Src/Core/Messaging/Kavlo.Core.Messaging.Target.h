#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace Kavlo {

// The receiving side of a dispatcher: one handler per message ID. Register
// the handlers before the target is handed to a dispatcher; the table is
// read without a lock.
class KAVLO_API TMessageTarget
{
public:
  TMessageTarget() = default;
  TMessageTarget(const TMessageTarget&) = delete;
  TMessageTarget& operator=(const TMessageTarget&) = delete;
  virtual ~TMessageTarget() = default;

  // handler(const T&) receives the records with this ID; a record of another
  // type under this ID raises an error naming both.
  // That error is an Exception, raised by Dispatch. A second handler for an
  // ID replaces the first.
  template <class T, class Handler>
  void RegisterHandler(std::uint32_t msgID, Handler handler)
  {
    static_assert(std::is_base_of_v<TMessageRecord, T>, "a message record derives from TMessageRecord");
    static_assert(std::is_invocable_v<Handler&, const T&>, "the handler takes the record by const reference");
    AddHandler(msgID, [handler = std::move(handler)](const TMessageRecord& record) mutable {
      // A record of exactly type T, the usual case, needs no search of its
      // class tree.
      const T* typed = typeid(record) == typeid(T) ? static_cast<const T*>(&record) : dynamic_cast<const T*>(&record);
      if (!typed)
        RaiseRecordTypeMismatch(record, Platform::TypeShortName<T>());
      handler(*typed);
    });
  }

  // Calls the handler registered for the record's ID, else DefaultHandler.
  // Raises what the handler raises.
  void Dispatch(const TMessageRecord& record);

protected:
  // Receives the records without a handler; ignores them.
  virtual void DefaultHandler(const TMessageRecord& record);

private:
  using THandler = std::function<void(const TMessageRecord&)>;

  void AddHandler(std::uint32_t msgID, THandler handler);
  [[noreturn]] static void RaiseRecordTypeMismatch(const TMessageRecord& record, const std::string& expected);

  std::unordered_map<std::uint32_t, THandler> FHandlers;
};

} // namespace Kavlo
