/*
 * Routes a record to the handler stored under its MsgID, or to the overridable DefaultHandler when
 * there is none.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"

#include <typeinfo>

namespace Kavlo {

void TMessageTarget::Dispatch(const TMessageRecord& record)
{
  const auto handler = FHandlers.find(record.MsgID);
  if (handler == FHandlers.end())
    DefaultHandler(record);
  else
    handler->second(record);
}

void TMessageTarget::DefaultHandler(const TMessageRecord&) {}

void TMessageTarget::AddHandler(std::uint32_t msgID, THandler handler)
{
  FHandlers.insert_or_assign(msgID, std::move(handler));
}

void TMessageTarget::RaiseRecordTypeMismatch(const TMessageRecord& record, const std::string& expected)
{
  // Through the reference, typeid gives the record's actual class rather than TMessageRecord.
  throw Exception("Message " + std::to_string(record.MsgID) + " carries a " + Platform::TypeShortName(typeid(record)) +
                  " where its handler takes a " + expected);
}

} // namespace Kavlo
