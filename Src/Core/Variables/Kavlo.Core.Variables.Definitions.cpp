/*
 * Keeps three independent process-wide counters, each starting at 0, with one function that reads
 * it and one that adds 1, so callers can tell by comparing two readings whether anything moved.
 */
#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"

#include <atomic>

namespace Kavlo {

namespace {

std::atomic<std::uint64_t> GenerationCount{0};
std::atomic<std::uint64_t> MacroGenerationCount{0};
std::atomic<std::uint64_t> NameGenerationCount{0};

} // namespace

std::uint64_t TVariableDefinitions::Generation()
{
  return GenerationCount.load(std::memory_order_acquire);
}

void TVariableDefinitions::Changed()
{
  // Pairs with the acquire load in Generation: a thread that reads the new count also sees the
  // change made before it.
  GenerationCount.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t TVariableDefinitions::MacroGeneration()
{
  return MacroGenerationCount.load(std::memory_order_acquire);
}

void TVariableDefinitions::MacroChanged()
{
  MacroGenerationCount.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t TVariableDefinitions::NameGeneration()
{
  return NameGenerationCount.load(std::memory_order_acquire);
}

void TVariableDefinitions::NameChanged()
{
  NameGenerationCount.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace Kavlo
