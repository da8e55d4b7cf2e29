/*
 * Checks that Supports, which remembers the answers of earlier casts, finds the same address as a
 * fresh dynamic cast. The sample classes share interfaces but arrange them differently, and one
 * contains the same interface twice, so an answer remembered for the wrong class or starting part
 * shows up as a different pointer. InterfaceCast is checked for its error and for empty input.
 */
#include "Platform/Kavlo.Platform.Interface.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Kavlo::Platform;

namespace {

// IInterface is a virtual base, so an object has one of it however many interfaces it joins. IName
// itself is inherited plainly, which is why a class can hold two.
struct IName : virtual IInterface
{
  virtual std::string Name() = 0;
};

struct ISize : virtual IInterface
{
  virtual int Size() = 0;
};

struct IColour : virtual IInterface
{
  virtual std::string Colour() = 0;
};

struct TLeft : IName
{
  std::string Name() override { return "left"; }
};

struct TRight : IName
{
  std::string Name() override { return "right"; }
};

// Two separate IName parts, so what a cast finds depends on the part it starts from.
struct TBoth : TLeft, TRight, ISize
{
  int Size() override { return 2; }
};

struct TSized : ISize, IName
{
  int Size() override { return 1; }
  std::string Name() override { return "sized"; }
};

// Lists its bases in another order than TSized, so ISize can lie at another distance from the
// start of the object.
struct TColoured : IColour, ISize, IName
{
  std::string Colour() override { return "red"; }
  int Size() override { return 3; }
  std::string Name() override { return "coloured"; }
};

// One cast done in two ways, each giving the address found or null.
struct TCase
{
  const char* What;
  std::function<const void*()> Cached;
  std::function<const void*()> Plain;
};

template <class I, class T>
TCase CastCase(const char* what, const std::shared_ptr<T>& object)
{
  // The lambdas hold their own pointer to the object, so it lives as long as the case. The results
  // become untyped addresses, so that cases for different interfaces fit one table.
  return {what, [object] { return static_cast<const void*>(Supports<I>(object).get()); },
          [object] { return static_cast<const void*>(std::dynamic_pointer_cast<I>(object).get()); }};
}

} // namespace

// The remembered answers must be the ones a fresh search gives, for classes
// asked in turn, for the part a cast starts from, and for classes without
// the interface.
TEST(Interface, SupportsAgreesWithRunTimeCasts)
{
  const auto both = std::make_shared<TBoth>();
  // Shares ownership with "both" but points at the IName inside TLeft. A direct conversion from
  // TBoth would be ambiguous.
  const std::shared_ptr<IName> bothLeft(both, static_cast<TLeft*>(both.get()));
  const std::shared_ptr<IName> bothRight(both, static_cast<TRight*>(both.get()));
  const std::shared_ptr<IInterface> sized = std::make_shared<TSized>();
  const std::shared_ptr<IInterface> coloured = std::make_shared<TColoured>();
  const std::shared_ptr<IInterface> left = std::make_shared<TLeft>();
  const std::vector<TCase> cases{
    CastCase<TLeft>("left part to TLeft", bothLeft),
    CastCase<TRight>("left part to TRight", bothLeft),
    CastCase<TLeft>("right part to TLeft", bothRight),
    CastCase<TRight>("right part to TRight", bothRight),
    CastCase<ISize>("left part to ISize", bothLeft),
    CastCase<ISize>("right part to ISize", bothRight),
    CastCase<ISize>("sized", sized),
    CastCase<ISize>("coloured", coloured),
    CastCase<ISize>("left alone", left),
    CastCase<IName>("sized to IName", sized),
    CastCase<IName>("coloured to IName", coloured),
    CastCase<IColour>("sized to IColour", sized),
    CastCase<IColour>("coloured to IColour", coloured),
  };
  // Later rounds repeat each question after other classes were asked for the same interface, and
  // misses are repeated as well as hits.
  for (int round = 0; round < 3; ++round)
    for (const TCase& item : cases)
      EXPECT_EQ(item.Cached(), item.Plain()) << item.What << ", round " << round;
  EXPECT_EQ(Supports<IName>(coloured)->Name(), "coloured");
  EXPECT_EQ(Supports<TRight>(bothLeft)->Name(), "right");
  EXPECT_EQ(Supports<ISize>(left), nullptr);
}

TEST(Interface, CastsOfEmptyAndUnownedPointers)
{
  EXPECT_EQ(Supports<ISize>(std::shared_ptr<IInterface>()), nullptr);
  TColoured onStack;
  // This pointer has an address but no owner, so its use count is 0. A cast has to go by the
  // address, not the count.
  const std::shared_ptr<IInterface> unowned(std::shared_ptr<void>(), static_cast<IInterface*>(&onStack));
  EXPECT_EQ(Supports<ISize>(unowned).get(), static_cast<ISize*>(&onStack));
  EXPECT_THROW(InterfaceCast<IColour>(std::shared_ptr<IInterface>(std::make_shared<TSized>())), EIntfCastError);
  // An empty pointer passes through as null; the error is kept for an object that lacks the
  // interface.
  EXPECT_EQ(InterfaceCast<IColour>(std::shared_ptr<IInterface>()), nullptr);
}
