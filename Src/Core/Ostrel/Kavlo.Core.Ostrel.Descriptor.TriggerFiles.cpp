/*
 * Offers the list of trigger files to expressions as an object with a count, a file name and
 * entries picked by index. Each lookup of an entry makes a new descriptor holding four empty
 * texts. Its members are those shared text objects themselves, and SetParameters fills them in
 * place, so a member fetched before the index arrived shows the entry's text afterwards.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.TriggerFiles.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Format.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

namespace {

// The order is shared with FTexts and with the assignments in SetParameters. TryGetMember runs
// over FTexts and indexes this array, so both need the same length.
constexpr const char* EntryMemberNames[] = {"FileName", "UserName", "Action", "Comment"};

} // namespace

// TTriggerFilesDescriptor

TTriggerFilesDescriptor::TTriggerFilesDescriptor(std::shared_ptr<IZBTriggerFiles> triggerFiles)
  : FTriggerFiles(std::move(triggerFiles))
{}

std::string TTriggerFilesDescriptor::GetObjectTypeName()
{
  return "TriggerFiles";
}

std::vector<std::string> TTriggerFilesDescriptor::GetMemberNames()
{
  return {"Count", "FileName", "File"};
}

bool TTriggerFilesDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor = nullptr;
  // FileName has to be tested before the prefix, since it begins with "File" as well. The prefix
  // test, unlike the two before it, is case-sensitive.
  if (Platform::SameName(name, "Count"))
    descriptor = TIntegerDescriptor::Create(FTriggerFiles->GetCount());
  else if (Platform::SameName(name, "FileName"))
    descriptor = TTextDescriptor::Create(FTriggerFiles->GetFileName());
  else if (name.starts_with("File"))
    descriptor = std::make_shared<TTriggerFileInfoDescriptor>();
  return descriptor != nullptr;
}

TDescriptorValue TTriggerFilesDescriptor::GetValue()
{
  return TDescriptorValue(FTriggerFiles->GetFileName());
}

// TTriggerFileInfoDescriptor

TTriggerFileInfoDescriptor::TTriggerFileInfoDescriptor()
{
  // Created once and never replaced; later only their text changes, which keeps members already
  // handed out connected to this entry.
  for (auto& text : FTexts)
    text = std::make_shared<TTextDescriptor>(std::string());
}

std::string TTriggerFileInfoDescriptor::GetObjectTypeName()
{
  return {};
}

std::vector<std::string> TTriggerFileInfoDescriptor::GetMemberNames()
{
  return {std::begin(EntryMemberNames), std::end(EntryMemberNames)};
}

bool TTriggerFileInfoDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor = nullptr;
  for (std::size_t i = 0; i < FTexts.size(); ++i)
    if (Platform::SameName(name, EntryMemberNames[i]))
      descriptor = FTexts[i];
  return descriptor != nullptr;
}

TDescriptorValue TTriggerFileInfoDescriptor::GetValue()
{
  // There is no entry before the index is passed, nor when the list was empty at that time.
  return TDescriptorValue(FEntry ? FEntry->GetFileName() : std::string());
}

void TTriggerFileInfoDescriptor::SetParameters(const std::vector<std::string>& parameters)
{
  // Checked before the list is looked at, so a wrong number of arguments raises even when the list
  // is empty.
  if (parameters.size() != 1)
    throw Exception(Platform::Format("No known definition of File takes [%d] argument(s). File function is "
                                     "defined as File(index : integer).",
                                     {static_cast<int>(parameters.size())}));
  const IZBTriggerFilesPtr triggerFiles = TriggerFiles();
  // With an empty list the index is not even parsed, so "7" or "abc" is accepted alike.
  const int count = triggerFiles->GetCount();
  if (count == 0)
    return;
  // A parameter that is not a number is looked up as 0. The message below quotes the parameter as
  // written, not the parsed number.
  const int index = Platform::StrToIntDef(parameters[0], 0);
  FEntry = triggerFiles->GetItem(index);
  if (!FEntry)
    throw Exception(Platform::Format("Invalid File index. The trigger files contains [%d] items, the requested "
                                     "index [%s] is invalid.",
                                     {count, parameters[0]}));
  FTexts[0]->SetTextValue(FEntry->GetFileName());
  FTexts[1]->SetTextValue(FEntry->GetUserName());
  FTexts[2]->SetTextValue(FEntry->GetAction());
  FTexts[3]->SetTextValue(FEntry->GetComment());
}

} // namespace Kavlo
