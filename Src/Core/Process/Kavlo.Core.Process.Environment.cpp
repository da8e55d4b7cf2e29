/*
 * Keeps a child's environment as a list of "name=value" lines and turns it into the pointer vector
 * that execve expects. The factory starts from the current environment or from nothing and then
 * applies the caller's changes, which all go through AddOrSet and its checks. Edits touch only the
 * lines and set a changed flag; the vector is rebuilt from a copy of them when it is next
 * requested.
 */
#include "Core/Process/Kavlo.Core.Process.Environment.h"

#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>

namespace Kavlo {

namespace {

void CheckVariable(const std::string& name, const std::string& value)
{
  // The explicit length 2 takes the NUL into the search set; without it the string would end after
  // "=".
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos)
    throw Platform::EArgumentException("Invalid environment variable name: " + Platform::Quoted(name));
  if (value.find('\0') != std::string::npos)
    throw Platform::EArgumentException("The value of the environment variable " + name + " holds a NUL character");
}

} // namespace

void TEnvBlock::Clear()
{
  FVariables.clear();
  FData.clear();
  FPointers.clear();
  FChanged = true;
}

void TEnvBlock::LoadCurrentEnvironmentBlock()
{
  Clear();
  for (std::string& entry : Platform::TEnvironment::Strings()) {
    if (!Platform::Trim(entry).empty())
      FVariables.push_back(std::move(entry));
  }
}

std::vector<std::string>::iterator TEnvBlock::Find(const std::string& name)
{
  return std::find_if(FVariables.begin(), FVariables.end(), [&name](const std::string& line) {
    // The size test keeps line[name.size()] inside the line, and the "=" test keeps PATH from
    // matching PATH_X=1.
    return line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '=';
  });
}

void TEnvBlock::AddOrSet(const std::string& name, const std::string& value)
{
  CheckVariable(name, value);
  const auto found = Find(name);
  if (found == FVariables.end()) {
    FVariables.push_back(name + "=" + value);
  } else if (value.empty()) {
    // An empty value removes only a variable that is present; an absent one was added by the
    // branch above as "name=".
    FVariables.erase(found);
  } else {
    *found = name + "=" + value;
  }
  FChanged = true;
}

void TEnvBlock::ApplyValues(const Platform::TStringList* values)
{
  if (!values)
    return;
  // Lines take effect in order, so A=1 followed by A= leaves no A when none was there before. A
  // refused name throws midway, and the lines before it stay applied.
  for (int i = 0; i < values->Count(); ++i) {
    const std::string& line = values->Strings(i);
    const std::size_t equals = line.find('=');
    // Splits at the first "=" only: A=b=c sets A to b=c.
    if (equals != std::string::npos)
      AddOrSet(line.substr(0, equals), line.substr(equals + 1));
  }
}

void TEnvBlock::RemoveVariable(const std::string& name)
{
  const auto found = Find(name);
  if (found != FVariables.end())
    FVariables.erase(found);
  FChanged = true;
}

char* const* TEnvBlock::GetEnvironmentBlock()
{
  if (FChanged || FPointers.empty()) {
    // The pointers go into this copy, so AddOrSet and RemoveVariable do not disturb a vector
    // already handed out; the next rebuild or Clear does. The copy must be complete before any
    // address is taken, since growing it could move the strings.
    FData = FVariables;
    FPointers.clear();
    for (std::string& line : FData)
      FPointers.push_back(line.data());
    FPointers.push_back(nullptr);
    FChanged = false;
  }
  return FPointers.data();
}

std::string TEnvBlock::GetEnvironmentBlockText()
{
  std::string text;
  for (const std::string& line : FVariables)
    text += line + "\r\n";
  return text;
}

IEnvironmentBlockPtr TEnvironmentBlockFactory::Create(const Platform::TStringList* values)
{
  auto block = std::make_shared<TEnvBlock>();
  block->LoadCurrentEnvironmentBlock();
  block->ApplyValues(values);
  return block;
}

IEnvironmentBlockPtr TEnvironmentBlockFactory::CreateExact(const Platform::TStringList* values)
{
  // The block starts empty, so the first line for a name adds it even when its value is empty.
  auto block = std::make_shared<TEnvBlock>();
  block->ApplyValues(values);
  return block;
}

} // namespace Kavlo
