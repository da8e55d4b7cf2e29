/*
 * Replaces the engine's log services with fakes that keep real files on disk, and gives the tests
 * a fixture that puts them in place. SetUp installs one service object for the engine, an
 * application then gets its logs from it, and a test reaches those same logs through the Logs list
 * to set their results or hooks. TearDown puts the earlier services back.
 */
#pragma once

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ApplicationTest {

using namespace Kavlo;

// A log that keeps its file name and state; Open makes the file, as a
// database would.
class TFakeLog : public TWeakReferencedObject, public IZBInstanceLog
{
public:
  bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback&) override
  {
    // A failed open changes the error text alone; file name and open state stay as they were.
    if (FailOpen) {
      FError = "cannot open " + AFileName;
      return false;
    }
    // A read-only open makes no file, and a file that exists keeps its content.
    if (!AReadOnly && !std::filesystem::exists(AFileName))
      std::ofstream(AFileName) << "log";
    FFile = AFileName;
    FOpen = true;
    ReadOnly = AReadOnly;
    return true;
  }
  void Close() override { FOpen = false; }
  bool GetIsOpen() override { return FOpen; }
  std::string GetFileName() override { return FFile; }
  std::string GetErrorMessage() override { return FError; }
  bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) override
  {
    // The log counts as closed while its file is copied. copy_file throws if the target exists and
    // overwriting is off, and the log then stays closed under its old name.
    FOpen = false;
    std::filesystem::copy_file(FFile, AFileName,
                               bOverwriteExisting ? std::filesystem::copy_options::overwrite_existing
                                                  : std::filesystem::copy_options::none);
    FFile = AFileName;
    FOpen = true;
    return true;
  }
  bool GetLatestBuild(TZBInstanceLogBuild& build) override
  {
    // The hook runs before the check for a build, so it fires even when Latest is empty.
    if (OnLatestBuild)
      OnLatestBuild();
    // An empty BuildID stands for no build; the caller's record is then left untouched.
    if (Latest.BuildID.empty())
      return false;
    build = Latest;
    return true;
  }
  IZBLogReceiverPtr GetReceiver() override { return nullptr; }
  IZBBuildHistoryCollectionPtr GetBuildHistory() override { return nullptr; }

  bool FailOpen = false;
  bool ReadOnly = false;
  TZBInstanceLogBuild Latest;
  std::function<void()> OnLatestBuild;

private:
  std::string FFile;
  std::string FError;
  bool FOpen = false;
};

// The logging subsystem in small: fake logs, a plain channel as proxy and
// the sanitising rules of log names.
class TFakeLogServices : public TWeakReferencedObject, public IZBInstanceLogServices
{
public:
  IZBInstanceLogPtr NewLog(const IZBApplicationInstancePtr&) override
  {
    Logs.push_back(std::make_shared<TFakeLog>());
    // The flag is copied when the log is made, so a later change on the services does not reach
    // logs already handed out.
    Logs.back()->FailOpen = FailOpen;
    return Logs.back();
  }
  std::shared_ptr<IMessageChannel> NewChannelProxy(const std::shared_ptr<IMessageChannel>& actual,
                                                   const std::string& ownerID, bool includeParentID) override
  {
    auto channel = TMessageChannelFactory::CreateChannel();
    // An actual owner "A" and an ownerID "B" give "A,B" with the parent included, otherwise "B".
    channel->SetOwnerID(includeParentID ? actual->GetOwnerID() + "," + ownerID : ownerID);
    return channel;
  }
  std::string SanitiseText(const std::string& fileName) override { return Sanitise(fileName, " -"); }
  std::string SanitiseTextOld(const std::string& fileName) override { return Sanitise(fileName, ""); }
  std::string SanitiseLogFileName(const std::string& fileName) override
  {
    return SanitiseText(fileName) + std::filesystem::path(fileName).extension().string();
  }

  std::vector<std::shared_ptr<TFakeLog>> Logs;
  bool FailOpen = false;

private:
  // Changes the stem alone: the folder is kept and the extension dropped. With " -" also kept,
  // "/x/my proj-1.qvp5" gives "/x/my proj-1"; with nothing more kept it gives "/x/my_proj_1".
  static std::string Sanitise(const std::string& fileName, const std::string& alsoKept)
  {
    const std::filesystem::path path(fileName);
    std::string stem = path.stem().string();
    for (char& c : stem)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && alsoKept.find(c) == std::string::npos)
        c = '_';
    return (path.parent_path() / stem).string();
  }
};

// The engine initialised, fake log services installed and a folder for the
// test's files.
class TApplicationFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // InitCore has to come first, because Installed must hold the services it sets up.
    InitCore();
    Installed = GetInstanceLogServices();
    SetInstanceLogServices(Services);
  }
  void TearDown() override { SetInstanceLogServices(Installed); }

  std::shared_ptr<TZBApplication> NewInstance(bool useLogFile = true)
  {
    return std::make_shared<TZBApplication>(useLogFile);
  }
  // A saved project named name, with a project variable GREETING.
  std::string SaveNewProject(const std::string& fileName, const std::string& name = "Saved")
  {
    // A separate instance writes the file, so the one under test carries nothing over from it.
    const auto instance = NewInstance();
    instance->NewProject();
    instance->GetProject()->SetName(name);
    instance->GetProject()->GetVariables()->AddVariable("GREETING", "", TVariableType::btString, "", "hello", false,
                                                        false, false, "", "");
    // EXPECT and not ASSERT, because ASSERT can be used just in functions that return void.
    EXPECT_TRUE(instance->SaveProject(fileName, true));
    instance->CloseProject();
    return fileName;
  }
  std::string Expand(TZBApplication& instance, const std::string& text)
  {
    return instance.ExpandExpression(text, true);
  }

  std::shared_ptr<TFakeLogServices> Services = std::make_shared<TFakeLogServices>();
  // The services InitCore installed, given back after the test.
  IZBInstanceLogServicesPtr Installed;
  Testing::TTempFolder Folder;
};

} // namespace ApplicationTest
