/*
 * Keeps, for each thread, a pointer to the outermost reset pass, whose set records the macros
 * already reset. A nested pass leaves the pointer alone, so its macros land in the outer set and
 * outlive it.
 */
#include "Core/Variables/Kavlo.Core.Variables.ResetPass.h"

namespace Kavlo {

namespace {

thread_local TMacroResetPass* CurrentResetPass = nullptr;

} // namespace

TMacroResetPass::TMacroResetPass() : FOuter(CurrentResetPass)
{
  if (!FOuter)
    CurrentResetPass = this;
}

TMacroResetPass::~TMacroResetPass()
{
  if (!FOuter)
    CurrentResetPass = nullptr;
}

void TMacroResetPass::NoteReset(const IVariableInternals* macro)
{
  if (CurrentResetPass)
    CurrentResetPass->FReset.insert(macro);
}

bool TMacroResetPass::WasReset(const IVariableInternals* macro)
{
  return CurrentResetPass && CurrentResetPass->FReset.contains(macro);
}

} // namespace Kavlo
