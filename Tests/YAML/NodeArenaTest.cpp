// The node store: pieces go back to the store they came from, on any thread,
// and the store lasts while its creator or any piece holds it.
#include "YAML/Kavlo.YAML.NodeArena.h"

#include "Support/Concurrently.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kavlo::YAML;

namespace {

// A node-sized object that writes its whole room, so that overlapping
// pieces or a freed store show under the address sanitizer.
struct TPiece
{
  explicit TPiece(int value) : Text(std::to_string(value)) { std::fill(std::begin(Pad), std::end(Pad), value); }
  std::string Text;
  int Pad[20];
};

// Pieces from one store, made while it is current.
std::vector<std::shared_ptr<TPiece>> MakePieces(TYAMLNodeArena* arena, int first, int count)
{
  const TYAMLNodeArena::TScope scope(arena);
  std::vector<std::shared_ptr<TPiece>> pieces;
  for (int i = first; i < first + count; ++i)
    pieces.push_back(MakeArenaNode<TPiece>(i));
  return pieces;
}

void ExpectIntact(const std::vector<std::shared_ptr<TPiece>>& pieces, int first)
{
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const int value = first + static_cast<int>(i);
    ASSERT_EQ(pieces[i]->Text, std::to_string(value));
    ASSERT_EQ(pieces[i]->Pad[19], value);
  }
}

} // namespace

TEST(YAMLNodeArena, PiecesOfTwoStoresStayApartAndOutliveTheirCreators)
{
  // Enough pieces for several slabs, made in turns from two stores.
  TYAMLNodeArena* const left = TYAMLNodeArena::Create();
  TYAMLNodeArena* const right = TYAMLNodeArena::Create();
  auto leftPieces = MakePieces(left, 0, 3000);
  auto rightPieces = MakePieces(right, 100000, 10);
  const auto morePieces = MakePieces(left, 3000, 2000);
  left->Release();
  right->Release();
  ExpectIntact(leftPieces, 0);
  ExpectIntact(morePieces, 3000);
  ExpectIntact(rightPieces, 100000);
  // The right store goes with its last piece; the left one still serves.
  rightPieces.clear();
  leftPieces.clear();
  ExpectIntact(morePieces, 3000);
}

TEST(YAMLNodeArena, AStoreOfManySlabsKeepsItsPiecesApart)
{
  // Past sixty-four slabs, as a parse of a few MB makes.
  TYAMLNodeArena* const arena = TYAMLNodeArena::Create();
  const auto pieces = MakePieces(arena, 0, 80000);
  arena->Release();
  ExpectIntact(pieces, 0);
}

TEST(YAMLNodeArena, PiecesReleasedOnOtherThreadsFreeTheStoreOnce)
{
  TYAMLNodeArena* const arena = TYAMLNodeArena::Create();
  auto pieces = MakePieces(arena, 0, 4000);
  // The store is freed once, by whichever release comes last: a double or
  // missing free shows under a sanitizer, a release that never ends here.
  std::vector<std::function<void()>> releases;
  for (int part = 0; part < 4; ++part) {
    std::vector<std::shared_ptr<TPiece>> share(pieces.begin() + part * 1000, pieces.begin() + (part + 1) * 1000);
    releases.emplace_back([share = std::move(share)]() mutable { share.clear(); });
  }
  releases.emplace_back([&] {
    pieces.clear();
    arena->Release();
  });
  Kavlo::Testing::RunConcurrently(releases);
}

TEST(YAMLNodeArena, RefusesPiecesWithoutACurrentStoreOrLargerThanABlock)
{
  EXPECT_THROW(MakeArenaNode<TPiece>(1), std::logic_error);
  TYAMLNodeArena* const arena = TYAMLNodeArena::Create();
  {
    const TYAMLNodeArena::TScope scope(arena);
    using TBlockSized = std::array<char, TYAMLNodeArena::BlockSize>;
    EXPECT_THROW(MakeArenaNode<TBlockSized>(), std::bad_alloc);
    // The store made current last is the one used, until its scope ends.
    TYAMLNodeArena* const inner = TYAMLNodeArena::Create();
    {
      const TYAMLNodeArena::TScope innerScope(inner);
      EXPECT_NE(MakeArenaNode<TPiece>(2), nullptr);
    }
    inner->Release();
    EXPECT_NE(MakeArenaNode<TPiece>(3), nullptr);
  }
  EXPECT_THROW(MakeArenaNode<TPiece>(4), std::logic_error);
  arena->Release();
}
