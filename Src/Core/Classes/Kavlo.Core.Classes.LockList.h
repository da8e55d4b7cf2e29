#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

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
class TZBLockList
{
public:
  // Waits while another thread holds the name; a thread may lock a name
  // again and then unlocks it as often.
  void Lock(const std::string& name);
  // A name nobody holds is ignored; raises EZBLockException when another
  // thread holds it.
  void Unlock(const std::string& name);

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
std::shared_ptr<TZBLockList> LockList();

} // namespace Kavlo
