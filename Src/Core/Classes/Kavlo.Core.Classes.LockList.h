#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace Kavlo {

class EZBLockException : public Exception
{
public:
  using Exception::Exception;
};

// A re-entrant lock per name, made on first use and dropped when its last
// holder unlocks it. Names compare without regard to case.
class IZBLockList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{BBEC0620-6834-48A5-A7DF-17F9806CB9F8}");

  // Waits while another thread holds the name; a thread may lock a name
  // again and then unlocks it as often.
  virtual void Lock(const std::string& name) = 0;
  // A name nobody holds is ignored; raises EZBLockException when another
  // thread holds it.
  virtual void Unlock(const std::string& name) = 0;
};

using IZBLockListPtr = std::shared_ptr<IZBLockList>;

class TZBLockList : public TWeakReferencedObject, public IZBLockList
{
public:
  void Lock(const std::string& name) override;
  void Unlock(const std::string& name) override;

  // How many names are listed (held or waited for).
  std::size_t GetCount();

private:
  struct TLockRecord
  {
    std::thread::id Owner; // empty while free
    int Depth = 0;         // the owner's nested locks
    int Count = 0;         // holders' locks plus waiters
    std::condition_variable Released;
  };

  // Guards the list and every record. A waiter for a record releases it
  // while it waits, so other names never wait for it.
  std::mutex FGrabLock;
  std::unordered_map<std::string, std::unique_ptr<TLockRecord>> FLockList; // by folded name
};

// The process-wide named-lock list.
IZBLockListPtr LockList();

} // namespace Kavlo
