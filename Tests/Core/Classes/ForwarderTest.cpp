/*
 * Checks that a proxy built on the forwarder passes calls to its target with arguments and results
 * intact. The proxy implements the same interface as the target and hands member pointers to
 * Forward, which makes the call on the object given at construction. The interface mixes
 * inherited, overloaded, reference-taking and move-only members, since each puts a different
 * demand on the forwarding template.
 */
#include "Core/Classes/Kavlo.Core.Classes.Forwarder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Kavlo;

namespace {

class INamed
{
public:
  virtual ~INamed() = default;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& name) = 0;
};

// Members of its own and of a base interface, an out parameter, a move-only
// result and an overload.
class IStore : public INamed
{
public:
  virtual void Fill(std::vector<std::string>& items) = 0;
  virtual std::unique_ptr<int> Take() = 0;
  virtual std::string Pick(int index) = 0;
  virtual std::string Pick(const std::string& name) = 0;
};

class TStore : public IStore
{
public:
  std::string Name() override { return FName; }
  void SetName(const std::string& name) override { FName = name; }
  // Appends, so what the caller already had in the list stays in front.
  void Fill(std::vector<std::string>& items) override { items.push_back(FName); }
  std::unique_ptr<int> Take() override { return std::make_unique<int>(42); }
  std::string Pick(int index) override { return "index " + std::to_string(index); }
  std::string Pick(const std::string& name) override { return "name " + name; }

private:
  std::string FName = "store";
};

// Answers Name itself and forwards the rest.
class TStoreProxy : public IStore, private TForwarder<IStore>
{
public:
  explicit TStoreProxy(std::shared_ptr<IStore> target) : TForwarder(std::move(target)) {}

  // Name is declared in INamed, so this pointer has the type of an INamed member although it is
  // spelt with IStore; Forward has to accept members of a base.
  std::string Name() override { return "proxy of " + Forward(&IStore::Name); }

  void SetName(const std::string& name) override { Forward(&IStore::SetName, name); }
  void Fill(std::vector<std::string>& items) override { Forward(&IStore::Fill, items); }
  std::unique_ptr<int> Take() override { return Forward(&IStore::Take); }
  // Pick is overloaded, so its address alone is ambiguous. The explicit function type selects the
  // overload, here the one taking an int.
  std::string Pick(int index) override { return Forward<std::string(int)>(&IStore::Pick, index); }
  std::string Pick(const std::string& name) override
  {
    return Forward<std::string(const std::string&)>(&IStore::Pick, name);
  }
};

} // namespace

TEST(Forwarder, CallsReachTheTargetWithTheirArgumentsAndResults)
{
  const auto store = std::make_shared<TStore>();
  TStoreProxy proxy(store);

  proxy.SetName("renamed");
  EXPECT_EQ(store->Name(), "renamed") << "a member of the base interface";
  EXPECT_EQ(proxy.Name(), "proxy of renamed") << "the proxy's own answer";

  std::vector<std::string> items{"first"};
  proxy.Fill(items);
  EXPECT_EQ(items, (std::vector<std::string>{"first", "renamed"})) << "the caller's list, not a copy, is filled";

  const std::unique_ptr<int> taken = proxy.Take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, 42);

  EXPECT_EQ(proxy.Pick(3), "index 3");
  // A string literal converts to std::string but not to int, so this reaches the other overload.
  EXPECT_EQ(proxy.Pick("x"), "name x");
}
