#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Kavlo {

// Base of every message record: its ID comes first and selects the handler
// of the receiving target. Records are values; they may hold strings and
// interface references.
struct KAVLO_API TMessageRecord
{
  explicit TMessageRecord(std::uint32_t msgID = 0) : MsgID(msgID) {}
  virtual ~TMessageRecord() = default;
  TMessageRecord(const TMessageRecord&) = default;
  TMessageRecord& operator=(const TMessageRecord&) = default;

  std::uint32_t MsgID;
};

// One posted record, shared by every dispatcher it reaches.
class KAVLO_API IMessage : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8E3E653D-D9B7-4B2B-81FA-9E6A035B3D4B}");

  // The record, valid while the message lives. Never raises.
  virtual const TMessageRecord* MessagePtr() const = 0;
};

using IMessagePtr = std::shared_ptr<const IMessage>;

// The message that holds a copy of a record of type T.
template <class T>
class TKVMessageWrapper final : public IMessage
{
  static_assert(std::is_base_of_v<TMessageRecord, T>, "a message record derives from TMessageRecord");

public:
  // Copies or moves the record straight into place.
  template <class U>
  requires std::is_same_v<std::remove_cvref_t<U>, T>
  explicit TKVMessageWrapper(U&& msgData) : FMsgData(std::forward<U>(msgData)) {}

  const TMessageRecord* MessagePtr() const override { return &FMsgData; }

private:
  const T FMsgData;
};

// Takes the posted record's reference over.
using TPostMessageProc = std::function<void(IMessagePtr msg)>;
using TOnErrorMethod = std::function<void(const std::string& AMessage)>;

// What producers post through: Send wraps a copy of the record and hands it
// to the channel that made the helper.
class KAVLO_API TChannelHelper
{
public:
  // Raises "proc cannot be nil!" for an empty procedure.
  explicit TChannelHelper(TPostMessageProc proc);

  // Posts a copy of the record; may hold the thread back while the queues of
  // the whole bus are full (see TMessagingControl).
  template <class T>
  void Send(T&& AMsgData) const
  {
    using TRecord = std::remove_cvref_t<T>;
    FPostMessageProc(std::make_shared<const TKVMessageWrapper<TRecord>>(std::forward<T>(AMsgData)));
  }
  // Posts a message made elsewhere (a pooled one), as Send does.
  void Post(IMessagePtr msg) const { FPostMessageProc(std::move(msg)); }

private:
  TPostMessageProc FPostMessageProc;
};

class IMessageDispatcher;
using IMessageDispatcherPtr = std::shared_ptr<IMessageDispatcher>;
class TMessageTarget;

// A channel hands every record posted on it to its subscribed dispatchers.
class KAVLO_API IMessageChannel : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1C1C844F-A48B-4546-8E5B-C0B056F6343A}");

  // A disabled channel drops what is posted on it.
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool Value) = 0;
  // The ID of the project the channel carries messages for.
  virtual std::string GetOwnerID() = 0;
  virtual void SetOwnerID(const std::string& value) = 0;
  // What HandleError passes texts to.
  virtual TOnErrorMethod GetOnError() = 0;
  virtual void SetOnError(TOnErrorMethod value) = 0;
  // Whether messages carry the ID of the including project too.
  virtual bool GetIncludeParentID() = 0;
  virtual void SetIncludeParentID(bool Value) = 0;
  // Valid while the channel lives.
  virtual TChannelHelper GetQueue() = 0;
  // Adds the dispatcher once (a second call does nothing); raises Exception
  // for one that does not implement IMessageDispatcherPost.
  virtual void Subscribe(const IMessageDispatcherPtr& value) = 0;
  // Removes it; does nothing for one not subscribed.
  virtual void UnSubscribe(const IMessageDispatcherPtr& value) = 0;
  // Passes the text to the OnError procedure, when one is installed.
  virtual void HandleError(const std::string& errorMessage) = 0;
};

using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;

class KAVLO_API IMessageChannelPost : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{63A6480D-67E5-42C3-853B-2E6843715BC4}");

  // Hands the message to every enabled dispatcher, in subscription order;
  // nothing when disabled. May hold the thread back as Send does.
  virtual void PostMessage(IMessagePtr msg) = 0;
};

// Queues the records of one channel and delivers them to its target.
class KAVLO_API IMessageDispatcher : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{20D6B29C-242C-4BF5-BE2D-7CD755927BC5}");

  // Subscribes to the channel, leaving the one before.
  virtual void SetChannel(const IMessageChannelPtr& value) = 0;
  // Empty once the channel is destroyed.
  virtual IMessageChannelPtr GetChannel() = 0;
  // The target is not owned. Once SetTarget returns, the old target receives
  // no further records (unless it is called from one of its own handlers).
  virtual void SetTarget(TMessageTarget* value) = 0;
  virtual TMessageTarget* GetTarget() = 0;
  // A disabled dispatcher drops what is posted to it.
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool value) = 0;
};

class KAVLO_API IMessageDispatcherPost : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{58C8F6CF-C9B5-4EBB-9972-06B4902A43E2}");

  // Queues the message for the target; nothing while disabled.
  virtual void PostMessage(IMessagePtr msg) = 0;
};

using IMessageDispatcherPostPtr = std::shared_ptr<IMessageDispatcherPost>;

} // namespace Kavlo
