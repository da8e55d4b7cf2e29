/*
 * Checks the container that maps an interface, and optionally a name, to a class or factory
 * function. Each test registers implementations and then resolves them, looking at object
 * identity, at the number of objects built, or at the exact error text. The registry is shared by
 * the whole process, so the fixture empties it before and after each test.
 */
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.IoC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Kavlo;

namespace {

class IGreeter : public virtual IInterface
{
public:
  virtual std::string Greet() = 0;
};

class IUnrelated : public virtual IInterface
{};

// Counts constructor runs, those of TLoudGreeter included; atomic because several threads may
// construct at once.
std::atomic<int> GreetersMade{0};

class TGreeter : public TWeakReferencedObject, public IGreeter
{
public:
  TGreeter()
  {
    ++GreetersMade;
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // widen the race window
  }
  std::string Greet() override { return "hello"; }
};

// Inherits its parameterless constructor.
class TLoudGreeter : public TGreeter
{
public:
  using TGreeter::TGreeter;
  std::string Greet() override { return "HELLO"; }
};

class TOther : public TWeakReferencedObject, public IUnrelated
{};

class IoCTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // This drops the registrations too, not just the objects. A leftover one would make the next
    // RegisterType for the same type fail as a duplicate.
    TCoreIoC::ReleaseSingletons();
    GreetersMade = 0;
  }
  void TearDown() override { TCoreIoC::ReleaseSingletons(); }

  template <class F>
  static std::string MessageOf(F&& action)
  {
    // Only container errors are turned into text; another exception passes through and fails the
    // test.
    try {
      action();
    } catch (const EIoCException& e) {
      return e.Message();
    }
    return "no exception";
  }
};

} // namespace

TEST_F(IoCTest, SingletonIsMadeOnceEvenUnderRace)
{
  TCoreIoCRegister::RegisterType<IGreeter, TGreeter>(true);
  std::vector<std::shared_ptr<IGreeter>> results(8);
  std::vector<std::thread> threads;
  // Each thread writes its own slot and the vector never grows, so no lock is needed. The results
  // are read only after the joins.
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = TCoreIoC::Resolve<IGreeter>(); });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(GreetersMade.load(), 1);
  for (const auto& result : results)
    EXPECT_EQ(result, results[0]);

  TCoreIoC::ReleaseSingleton<IGreeter>();
  // results still holds the old object, so a new one can't reuse its address and the comparison
  // means something.
  EXPECT_NE(TCoreIoC::Resolve<IGreeter>(), results[0]);
}

TEST_F(IoCTest, TransientIsNewPerResolution)
{
  TCoreIoCRegister::RegisterType<IGreeter, TLoudGreeter>(false);
  auto first = TCoreIoC::Resolve<IGreeter>();
  auto second = TCoreIoC::Resolve<IGreeter>();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Greet(), "HELLO");
  TCoreIoC::ReleaseSingleton<IGreeter>(); // a transient registration is left as it is
  EXPECT_NE(TCoreIoC::Resolve<IGreeter>(), nullptr);
}

TEST_F(IoCTest, NamesIgnoreCase)
{
  TCoreIoCRegister::RegisterType<IGreeter, TGreeter>(true);
  // The default and the named registration of one interface live side by side.
  TCoreIoCRegister::RegisterType<IGreeter, TLoudGreeter>(true, "Main");
  EXPECT_EQ(TCoreIoC::Resolve<IGreeter>("MAIN")->Greet(), "HELLO");
  EXPECT_EQ(TCoreIoC::Resolve<IGreeter>()->Greet(), "hello");
}

TEST_F(IoCTest, ErrorTexts)
{
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<IGreeter>(); }), "No implementation registered for type IGreeter");
  EXPECT_THROW(TCoreIoC::Resolve<IGreeter>(), EIoCResolutionException);

  TCoreIoCRegister::RegisterType<IGreeter, TGreeter>(false);
  // The lifetime flag is not part of the key: a transient registration blocks a singleton one as
  // well.
  EXPECT_EQ(MessageOf([] { TCoreIoCRegister::RegisterType<IGreeter, TGreeter>(true); }),
            "An implementation for type IGreeter with name  is already registered with IoC");
  TCoreIoCRegister::RegisterType<IGreeter, TGreeter>(true, "x");
  // "x" and "X" are the same key, and the message shows the name as given in the second call.
  EXPECT_EQ(MessageOf([] { TCoreIoCRegister::RegisterType<IGreeter, TGreeter>(true, "X"); }),
            "An implementation for type IGreeter with name X is already registered with IoC");

  // The factory returns an object of the wrong interface. Registering accepts it, and the mismatch
  // shows only when it is resolved.
  TCoreIoCRegister::RegisterType<IUnrelated>([] { return IInterfacePtr(std::make_shared<TGreeter>()); }, true);
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<IUnrelated>(); }),
            "The Implementation registered for type IUnrelated does not actually implement IUnrelated");

  TCoreIoCRegister::RegisterType<IUnrelated>([] { return IInterfacePtr(); }, false, "empty");
  EXPECT_EQ(MessageOf([] { TCoreIoC::Resolve<IUnrelated>("empty"); }),
            "The Activator Delegate registered for type IUnrelated did not instantiate an instance");
}

TEST_F(IoCTest, ReleaseSingletonsFreesEverything)
{
  TCoreIoCRegister::RegisterType<IUnrelated, TOther>(true);
  // The pointer returned by Resolve dies with this statement, so only the container keeps the
  // object alive and watched reveals when it lets go.
  std::weak_ptr<IUnrelated> watched = TCoreIoC::Resolve<IUnrelated>();
  EXPECT_FALSE(watched.expired());
  TCoreIoC::ReleaseSingletons();
  EXPECT_TRUE(watched.expired());
  EXPECT_THROW(TCoreIoC::Resolve<IUnrelated>(), EIoCResolutionException);
}

TEST_F(IoCTest, FailedCreationIsRetried)
{
  std::atomic<int> attempts{0};
  // The first call throws and the second succeeds. A failed singleton must not be remembered as
  // made, or the second Resolve couldn't run the factory again.
  TCoreIoCRegister::RegisterType<IGreeter>(
    [&]() -> IInterfacePtr {
      if (++attempts == 1)
        throw Exception("not yet");
      return std::make_shared<TGreeter>();
    },
    true);
  EXPECT_THROW(TCoreIoC::Resolve<IGreeter>(), Exception);
  EXPECT_EQ(TCoreIoC::Resolve<IGreeter>()->Greet(), "hello");
}
