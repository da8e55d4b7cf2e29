/*
 * Drives an application instance through loading, saving and closing projects and checks what a
 * host can see afterwards: the project, its file name and version, the variables, the namespaces
 * and the log. A typical test lets SaveNewProject write a file through a separate instance, loads
 * it with a fresh one and compares the getters, expanded variables and files on disk. The log side
 * is watched and steered through the fixture's fake services, whose newest log belongs to the
 * latest load. Tests of failure also check what the instance still holds after the exception.
 */
#include "ApplicationSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Support/TestPaths.h"

#include <sys/stat.h>

namespace ApplicationTest {
namespace {

namespace fs = std::filesystem;

// A custom action; without an action type ID its definition is not loaded.
class TFakeCustomAction : public TZBAction, public IZBCustomUserAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The static reference makes the registration run once, at the first call. The parent meta
    // links the class to TZBAction, and "test.custom" is the name it is serialized under.
    static const TClassMeta& meta = TClassBuilder<TFakeCustomAction>("TFakeCustomAction", &TZBAction::ClassMeta())
                                      .SerializeAs("test.custom")
                                      .Register();
    return meta;
  }
  void ReloadFromActionDef() override {}
};

IZBActionPtr AddAction(const IZBActionPtr& parent, const std::string& description, bool custom = false,
                       const std::string& typeID = "")
{
  // The static initialiser registers the class for serialization on the first call and is skipped
  // on later ones. The comma expression only supplies a value to store.
  static const bool registered = (TSerializationRegistry::RegisterClass<TFakeCustomAction>(), true);
  (void)registered;
  // The two branches have different pointer types; the conditional converts the custom one to a
  // pointer to TZBAction, while the object itself stays a TFakeCustomAction.
  const auto action = custom ? std::make_shared<TFakeCustomAction>() : std::make_shared<TZBAction>();
  action->SetDescription(description);
  action->SetActionTypeID(typeID);
  // Setting the parent is what puts the action into the tree. Nothing else here adds it to the
  // parent's children.
  action->SetParent(parent);
  return action;
}

IZBActionPtr MainRoot(const IZBProjectPtr& project)
{
  // Relies on the project having at least one action list, which the tests expect of a new project
  // too.
  return project->GetActionLists()->GetListByIndex(0)->GetRootAction();
}

std::vector<std::string> ChildDescriptions(const IZBActionPtr& action)
{
  std::vector<std::string> result;
  // Direct children only, in their order; deeper levels are not visited.
  for (int i = 0; i < action->GetChildActionCount(); ++i)
    result.push_back(action->GetChildAction(i)->GetDescription());
  return result;
}

bool Exists(const std::string& fileName)
{
  return fs::exists(fileName);
}

// A path that holds no file to read says what is there instead.
TEST_F(TApplicationFixture, LoadingWhatIsNoFileRaisesWhatIsThereAndKeepsTheInstance)
{
  fs::create_directory(Folder.File("folder.qvp5"));
  // Opening a pipe for reading normally blocks until something writes to it, so the load has to
  // find out what kind of file it is before it opens it. A wrong order would show here as a test
  // that hangs.
  ASSERT_EQ(::mkfifo(Folder.File("pipe.qvp5").c_str(), 0600), 0);
  const struct
  {
    const char* Name;
    const char* Reason;
  } cases[] = {
    {"none.qvp5", "does not exist!"},
    {"folder.qvp5", "is a folder, not a project file"},
    {"pipe.qvp5", "is not a regular file (a device, a pipe or a socket), not a project file"},
  };
  // Each case gets a fresh instance, so the null checks at the end show that the failed load left
  // nothing half set up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto instance = NewInstance();
    const std::string path = Folder.File(c.Name);
    try {
      instance->LoadProject(path, TProjectLogMode::Load, nullptr, false, nullptr);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
      ADD_FAILURE() << "no exception";
    } catch (const EZBProjectLoadException&) {
      // This handler stands first so that the general one below compares messages of other
      // exceptions alone.
      ADD_FAILURE() << "no file to read is not a load failure";
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()), "File : " + path + " - " + c.Reason);
    }
    EXPECT_EQ(instance->GetProject(), nullptr);
    EXPECT_EQ(instance->GetVariableNameSpace(), nullptr);
  }
}

TEST_F(TApplicationFixture, AVariableAddedToAListsParametersIsSavedAsAParameter)
{
  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(SaveNewProject(Folder.File("params.qvp5")), TProjectLogMode::DontLoad, nullptr,
                                    false, nullptr));
  // The list's parameters are used here through the general namespace interface, so the
  // AddVariable calls below must turn a variable into a parameter.
  const IVariableNameSpacePtr parameters = instance->GetProject()->GetActionLists()->GetListByIndex(0)->GetParameters();
  parameters->AddVariable("COUNT", "", TVariableType::btInteger, "", "3", false, false, false, "", "");
  // A variant has no parameter type of its own in this round trip: it is expected back as a string
  // parameter, as checked at the end.
  parameters->AddVariable("WHO", "", TVariableType::btVariant, "", "me", false, false, false, "", "");
  // What a parameter cannot be is refused, naming the call.
  const std::pair<TVariableType, bool> refused[] = {{TVariableType::btPassword, false},
                                                    {TVariableType::btString, true}};
  // The first pair is refused for its type, the second for being persistent: a plain string would
  // be accepted.
  for (const auto& [type, persistent] : refused)
    try {
      parameters->AddVariable("BAD", "", type, "", "", false, false, persistent, "", "");
      ADD_FAILURE() << "accepted";
    } catch (const Exception& error) {
      // rfind with position 0 can match at the start alone, so this checks the prefix and leaves
      // the reason after it open.
      EXPECT_EQ(std::string(error.what()).rfind("AddVariable on the parameters of an action list: ", 0), 0u);
    }
  // Handing over a ready-made variable object is refused as well, whatever its content.
  EXPECT_THROW(parameters->AddVariable(std::make_shared<TVariable>()), Exception);

  const std::string copy = Folder.File("params-copy.qvp5");
  ASSERT_TRUE(instance->SaveProject(copy, true));
  const auto reloaded = NewInstance();
  ASSERT_TRUE(reloaded->LoadProject(copy, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  const ITargetParametersCollectionPtr saved =
    reloaded->GetProject()->GetActionLists()->GetListByIndex(0)->GetParameters();
  // Two, not more: the refused calls must not have left a parameter behind.
  EXPECT_EQ(saved->GetCount(), 2);
  ASSERT_TRUE(saved->GetParamByName("COUNT"));
  EXPECT_EQ(saved->GetParamByName("COUNT")->GetParamType(), TTargetParamType::paInteger);
  EXPECT_EQ(saved->GetParamByName("COUNT")->GetDefaultValue(), "3");
  ASSERT_TRUE(saved->GetParamByName("WHO"));
  EXPECT_EQ(saved->GetParamByName("WHO")->GetParamType(), TTargetParamType::paString);
}

TEST_F(TApplicationFixture, LoadSetsTheProjectVariablesFromTheFileName)
{
  const std::string file = SaveNewProject(Folder.File("my.qvp5"));
  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(file, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  // For "my.qvp5" the name without extension is "my" and the extension keeps its dot. Each value
  // appears under a plain name and under one with the QV prefix; QVPROJECT alone holds the full
  // path.
  const std::vector<std::pair<std::string, std::string>> expected{
    {"PROJECTDIR", Folder.Path()},    {"QVPROJECTDIR", Folder.Path()}, {"PROJECTFILENAME", "my.qvp5"},
    {"QVPROJECTFILENAME", "my.qvp5"}, {"PROJECTFILE", "my"},           {"QVPROJECTFILE", "my"},
    {"PROJECTEXT", ".qvp5"},          {"QVPROJECTEXT", ".qvp5"},       {"QVPROJECT", file},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(Expand(*instance, "%" + name + "%"), value) << name;
    // Expansion and the default value are two ways to the same variable, and a load has to set
    // both.
    EXPECT_EQ(instance->GetVariableDefaultValue(name), value) << name;
  }
  EXPECT_TRUE(instance->GetProjectLoaded());
  EXPECT_EQ(instance->GetProjectFileName(), file);
  EXPECT_EQ(instance->GetProject()->GetFileName(), file);
}

TEST_F(TApplicationFixture, EveryFormatLoadsSavesAndCloses)
{
  for (const std::string extension : {".qvp5", ".qvx5", ".qvz5", ".kvxml"}) {
    SCOPED_TRACE(extension);
    const std::string file = SaveNewProject(Folder.File("formats" + extension), "Round " + extension);
    const auto instance = NewInstance();
    ASSERT_TRUE(instance->LoadProject(file, TProjectLogMode::DontLoad, nullptr, false, nullptr));
    EXPECT_EQ(instance->GetProject()->GetName(), "Round " + extension);
    // GREETING must survive the reset, since its value was saved with the project, and the reset
    // must not mark the project as modified.
    instance->ResetVariables();
    EXPECT_EQ(Expand(*instance, "%GREETING%"), "hello");
    EXPECT_FALSE(instance->GetModified());
    EXPECT_EQ(instance->GetProjectFileVersion(), TProjectFileVersion::qv5);

    instance->GetProject()->SetName("Changed");
    const std::string copy = Folder.File("copy" + extension);
    ASSERT_TRUE(instance->SaveProject(copy, true));
    // Saving under another name makes that name the instance's project file, so the close that
    // follows has to clear the copy's name and not the first one.
    EXPECT_EQ(instance->GetProjectFileName(), copy);
    instance->CloseProject();
    EXPECT_EQ(instance->GetProject(), nullptr);
    EXPECT_EQ(instance->GetProjectFileName(), "");
    EXPECT_FALSE(instance->GetProjectLoaded());

    // The same instance is used again after the close, which shows that closing leaves it able to
    // load.
    ASSERT_TRUE(instance->LoadProject(copy, TProjectLogMode::DontLoad, nullptr, false, nullptr));
    EXPECT_EQ(instance->GetProject()->GetName(), "Changed");
  }
}

TEST_F(TApplicationFixture, NamespacesChainProjectApplicationCloneAndEnvironment)
{
  const std::string file = SaveNewProject(Folder.File("chain.qvp5"));
  const auto instance = NewInstance();
  instance->LoadProject(file, TProjectLogMode::DontLoad, nullptr, false, nullptr);
  // The chain is walked from the project upwards: project variables, then the application's, then
  // the environment's. The project pointer is kept so that its detachment can be checked after the
  // close.
  const IVariableNameSpacePtr project = instance->GetVariableNameSpace();
  ASSERT_EQ(project, instance->GetProject()->GetVariables());
  const IVariableNameSpacePtr application = project->GetParentNamespace();
  ASSERT_NE(application, nullptr);
  const IVariableNameSpacePtr environment = application->GetParentNamespace();
  ASSERT_NE(environment, nullptr);
  const auto manager = TCoreGlobalVariableNamespaceManager::Service();
  EXPECT_NE(application, manager->GetSystemVariableNamespace()) << "a clone, not the master";
  EXPECT_NE(environment, manager->GetEnvironmentVariableNamespace()) << "a clone, not the master";
  EXPECT_EQ(application->GetVariable("PROJECTDIR")->GetAsString(), Folder.Path());
  // PROJECTDIR exists in the master too but stays empty there. If a load wrote to the master, one
  // instance's folder would show up in others.
  EXPECT_EQ(manager->GetSystemVariableNamespace()->GetVariable("PROJECTDIR")->GetAsString(), "")
    << "the master keeps no project's values";
  EXPECT_EQ(environment->GetNameSpaceScope(), TVariableScope::vtEnvironment);
  EXPECT_EQ(application->GetMessageChannel(), instance->GetVariableMessageChannel());

  instance->CloseProject();
  EXPECT_EQ(instance->GetVariableNameSpace(), nullptr);
  EXPECT_EQ(project->GetParentNamespace(), nullptr) << "the closed project is detached";
}

TEST_F(TApplicationFixture, AnIncludedInstanceSharesTheCallersEnvironmentOnlyWhenHooked)
{
  const auto caller = NewInstance();
  caller->LoadProject(SaveNewProject(Folder.File("caller.qvp5")), TProjectLogMode::DontLoad, nullptr, false, nullptr);
  const std::string included = SaveNewProject(Folder.File("included.qvp5"));
  // Taken before the loop, so both passes compare against the same caller namespace.
  const IVariableNameSpacePtr callerEnvironment =
    caller->GetVariableNameSpace()->ResolveNamespace(TVariableScope::vtEnvironment);

  for (const bool hook : {true, false}) {
    SCOPED_TRACE(hook ? "hooked" : "not hooked");
    // Without a log file of its own the child must report a null log, even though the load below
    // asks for one.
    const auto child = NewInstance(false);
    ASSERT_TRUE(child->LoadProject(included, TProjectLogMode::Load, caller, hook, nullptr));
    EXPECT_EQ(child->GetParent(), caller);
    EXPECT_EQ(child->GetActionMessageChannel(), caller->GetActionMessageChannel());
    EXPECT_NE(child->GetVariableMessageChannel(), caller->GetVariableMessageChannel()) << "a proxy";
    EXPECT_EQ(child->GetLogFile(), nullptr);
    const IVariableNameSpacePtr childEnvironment =
      child->GetVariableNameSpace()->ResolveNamespace(TVariableScope::vtEnvironment);
    // The comparison is of pointers: hooked means the very same namespace object, not one with
    // equal content.
    EXPECT_EQ(childEnvironment == callerEnvironment, hook);

    const std::string name = hook ? "KV_HOOKED_TEST" : "KV_UNHOOKED_TEST";
    // The variable is added after the child was loaded, so a child that merely copied the
    // environment could not see it. Each pass has its own name because the caller's environment
    // keeps the one from the pass before.
    callerEnvironment->AddVariable(name, "", TVariableType::btString, "", "seen", false, false, false, "", "");
    IVariablePtr seen;
    EXPECT_EQ(child->GetVariableNameSpace()->TryResolveVariable(name, seen), hook);
    child->CloseProject();
    // A hooked child holds the caller's own environment. If its close reset the message channel
    // there, the caller would lose its channel.
    EXPECT_EQ(callerEnvironment->GetMessageChannel(), caller->GetVariableMessageChannel())
      << "closing the included project leaves the caller's namespace alone";
  }
}

TEST_F(TApplicationFixture, AFailedLoadLeavesTheInstanceAsItWas)
{
  const std::string good = SaveNewProject(Folder.File("good.qvp5"), "Good");
  // The first three files fail while they are read, each in its own way: text that is no project,
  // XML cut short, and well-formed XML with no project in it. The fourth is a good project that
  // fails later, at its log.
  const std::string broken = Folder.Write("broken.qvp5", "this is { not a project");
  const std::string brokenXml = Folder.Write("broken.qvx5", "<project><unclosed>");
  const std::string empty = Folder.Write("empty.qvp4", "<?xml version=\"1.0\"?><KVXML/>");
  const std::string otherFolder = Folder.File("other");
  fs::create_directories(otherFolder);
  const std::string lockedLog = SaveNewProject(otherFolder + "/locked.qvp5");
  Folder.Write("other/locked.log5", "log");
  ::chmod((otherFolder + "/locked.log5").c_str(), 0444);

  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(good, TProjectLogMode::Load, nullptr, false, nullptr));
  const IZBProjectPtr project = instance->GetProject();
  // The pointer is kept to prove that the old log is still the one in use, and still open. A load
  // that closed it before the new project was complete would fail this check.
  const IZBInstanceLogPtr log = instance->GetLogFile();
  const IVariableNameSpacePtr application = project->GetVariables()->GetParentNamespace();

  struct TCase
  {
    std::string File;
    bool LoadException;
    std::string Message;
  };
  // The flag tells which exception type is due. The message is compared just for the locked log,
  // so the load failures leave theirs empty.
  for (const TCase& failure : {TCase{broken, true, ""}, TCase{brokenXml, true, ""}, TCase{empty, true, ""},
                               TCase{lockedLog, false, "Log file is read only: " + otherFolder + "/locked.log5"}}) {
    SCOPED_TRACE(failure.File);
    try {
      instance->LoadProject(failure.File, TProjectLogMode::Load, nullptr, false, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const EZBProjectLoadException&) {
      EXPECT_TRUE(failure.LoadException);
    } catch (const Exception& error) {
      EXPECT_FALSE(failure.LoadException);
      EXPECT_EQ(std::string(error.what()), failure.Message);
    }
    // The instance must still be wholly on the good project: project, file name, log, parent
    // namespace, variables and channel owner. Since one instance serves the whole loop, a leftover
    // from one failure would also spoil the next case.
    EXPECT_EQ(instance->GetProject(), project);
    EXPECT_EQ(instance->GetProjectFileName(), good);
    EXPECT_EQ(instance->GetLogFile(), log);
    EXPECT_TRUE(log->GetIsOpen());
    EXPECT_EQ(project->GetVariables()->GetParentNamespace(), application);
    EXPECT_EQ(Expand(*instance, "%PROJECTFILENAME%"), "good.qvp5");
    EXPECT_EQ(instance->GetVariableMessageChannel()->GetOwnerID(), project->GetProjectID());
  }
}

TEST_F(TApplicationFixture, TheProjectLogLivesBesideTheProjectAndKeepsAnOlderName)
{
  const auto instance = NewInstance();
  const std::string plain = SaveNewProject(Folder.File("plain.qvp5"));
  instance->LoadProject(plain, TProjectLogMode::Load, nullptr, false, nullptr);
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), Folder.File("plain.log5"));
  EXPECT_FALSE(instance->GetLogIsReadOnly());

  // The space and the hyphen tell the two naming rules apart: the current one keeps "my proj-1",
  // the older one gives "my_proj_1".
  const std::string spaced = SaveNewProject(Folder.File("my proj-1.qvp5"));
  instance->LoadProject(spaced, TProjectLogMode::Load, nullptr, false, nullptr);
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), Folder.File("my proj-1.log5"));
  EXPECT_FALSE(instance->GetLogFile() == Services->Logs.front()) << "a new load, a new log";
  EXPECT_FALSE(Services->Logs.front()->GetIsOpen()) << "the log before is closed";

  // The log under the current name is already there from the load above, and still the older name
  // must win once such a file exists.
  Folder.Write("my_proj_1.log5", "older");
  instance->LoadProject(spaced, TProjectLogMode::Load, nullptr, false, nullptr);
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), Folder.File("my_proj_1.log5"));
}

TEST_F(TApplicationFixture, TheLogPathIsNotExpanded)
{
  // The folder is really called %PROJECTEXT%. If the log path were expanded, that part would
  // become ".qvp5" and the log would end up in another folder.
  const std::string folder = Folder.File("%PROJECTEXT%");
  fs::create_directories(folder);
  const std::string file = SaveNewProject(folder + "/odd.qvp5");
  const auto instance = NewInstance();
  instance->LoadProject(file, TProjectLogMode::Load, nullptr, false, nullptr);
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), folder + "/odd.log5");
}

TEST_F(TApplicationFixture, TheLogConfigurationIsReadInItsOrder)
{
  const std::string computer = TSystemUtils::GetComputerName();
  const std::string user = TWindowsUtils::WindowsUserID();
  // A path below a regular file cannot be made a folder, so an entry that points there has to be
  // passed over.
  const std::string blocked = Folder.Write("blocked", "a file") + "/below"; // cannot be made
  const std::string file = SaveNewProject(Folder.File("cfg.qvp5"));
  struct TCase
  {
    std::string Ini;
    std::string Folder; // "" means beside the project
  };
  // The computer's section is read before [default], and within a section the user's entry before
  // "default". An entry whose folder cannot be made falls through to the next: in the third case
  // the user's entry under the computer is blocked, so the user's entry in [default] gives "c"
  // ahead of "d". With no usable entry, or just a section for something else, the log stays beside
  // the project. The fourth case also shows that entries are expanded and nested folders made.
  const std::vector<TCase> cases{
    {"[" + computer + "]\n" + user + "=" + Folder.File("a") + "\ndefault=" + Folder.File("b") + "\n", "a"},
    {"[" + computer + "]\n" + user + "=" + blocked + "\ndefault=" + Folder.File("b") + "\n", "b"},
    {"[" + computer + "]\n" + user + "=" + blocked + "\n[default]\n" + user + "=" + Folder.File("c") +
       "\ndefault=" + Folder.File("d") + "\n",
     "c"},
    {"[default]\ndefault=%PROJECTDIR%/e/f\n", "e/f"},
    {"[default]\ndefault=" + blocked + "\n", ""},
    {"[elsewhere]\ndefault=" + Folder.File("g") + "\n", ""},
  };
  const auto instance = NewInstance();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Ini);
    // The file has the project's stem and is written anew for each case, so every load has to read
    // it again.
    Folder.Write("cfg.qvlcfg", test.Ini);
    instance->LoadProject(file, TProjectLogMode::UseConfig, nullptr, false, nullptr);
    const std::string expected = test.Folder.empty() ? Folder.File("cfg.log5") : Folder.File(test.Folder + "/cfg.log5");
    EXPECT_EQ(instance->GetLogFile()->GetFileName(), expected);
    // Asking for the name in Load mode must give the place beside the project, whatever the
    // configuration of this case says.
    EXPECT_EQ(instance->GetLogFileName(TProjectFileVersion::qv5, TProjectLogMode::Load), Folder.File("cfg.log5"))
      << "only UseConfig reads the file";
  }
}

TEST_F(TApplicationFixture, TemporaryLogsArePrivateNewFilesDeletedOnClose)
{
  const std::string file = SaveNewProject(Folder.File("temp.qvp5"));
  const auto instance = NewInstance();
  instance->LoadProject(file, TProjectLogMode::UseTemp, nullptr, false, nullptr);
  const std::string first = instance->GetLogFile()->GetFileName();
  EXPECT_EQ(fs::path(first).parent_path().string(), TPathUtils::GetTemporaryPath());
  const std::string name = fs::path(first).filename().string();
  EXPECT_EQ(name.rfind("ZBTempLog-", 0), 0u) << name;
  // The prefix has 10 characters and the extension 5, so with the 36 between them the name is 51
  // long.
  EXPECT_EQ(name.size(), std::string("ZBTempLog-").size() + 36 + std::string(".log5").size()) << name;
  struct stat info
  {};
  ASSERT_EQ(::stat(first.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone. The fake's Open makes a file just when there is none and sets no permissions, so the
  // file has to be made with these before the log is opened.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  instance->LoadProject(file, TProjectLogMode::UseTemp, nullptr, false, nullptr);
  const std::string second = instance->GetLogFile()->GetFileName();
  EXPECT_NE(second, first);
  // The order matters: the earlier log may go once the new load has succeeded, since a failed load
  // has to leave it in use.
  EXPECT_FALSE(Exists(first)) << "the log before is deleted once the load succeeded";

  Folder.Write("lock", "");
  // The lock file has to lie beside the temporary log and carry its stem. The test folder's helper
  // writes elsewhere, hence the copy.
  fs::copy_file(Folder.File("lock"), fs::path(second).replace_extension(".qv5lck"));
  instance->CloseProject();
  EXPECT_FALSE(Exists(second));
  EXPECT_FALSE(Exists(fs::path(second).replace_extension(".qv5lck").string()));
  // After the close the log object is still there and can be asked; it is just no longer open.
  EXPECT_FALSE(instance->GetLogFile()->GetIsOpen());
}

TEST_F(TApplicationFixture, OlderGenerationsGetATemporaryLogAndAnUpgrade)
{
  const std::string file = Folder.File("old.qvp4");
  // The fixture is copied, so nothing the test does is written beside the original.
  fs::copy_file(Kavlo::Testing::FixturePath("Projects/generation4.qvp4"), file);
  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(file, TProjectLogMode::Load, nullptr, false, nullptr));
  EXPECT_EQ(instance->GetProjectFileVersion(), TProjectFileVersion::qv4);
  // No log is made beside a project of the older generation, under either extension, so the user's
  // folder is unchanged until the project is saved in the current format.
  EXPECT_NE(instance->GetLogFile()->GetFileName().find("ZBTempLog-"), std::string::npos);
  EXPECT_FALSE(Exists(Folder.File("old.log4")));
  EXPECT_FALSE(Exists(Folder.File("old.log5")));
  EXPECT_EQ(Expand(*instance, "%PROJECTEXT%"), ".qvp4");

  ASSERT_TRUE(instance->SaveProject(Folder.File("old.qvp5"), true));
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), Folder.File("old.log5")) << "the temporary log moves beside it";
  // The version follows the save: the same instance reported qv4 before it.
  EXPECT_EQ(instance->GetProjectFileVersion(), TProjectFileVersion::qv5);
}

TEST_F(TApplicationFixture, ALoadWithoutLogLeavesItOffUntilANewProject)
{
  const auto instance = NewInstance();
  instance->LoadProject(SaveNewProject(Folder.File("nolog.qvp5")), TProjectLogMode::DontLoad, nullptr, false, nullptr);
  EXPECT_FALSE(instance->GetLogFile()->GetIsOpen());

  instance->NewProject();
  // NewProject turns the log on again with a temporary file, although the load before had left it
  // off.
  EXPECT_TRUE(instance->GetLogFile()->GetIsOpen());
  const std::string temporary = instance->GetLogFile()->GetFileName();
  EXPECT_NE(temporary.find("ZBTempLog-"), std::string::npos);
  // Three empty values joined by two bars. The values of the project loaded before must be gone.
  EXPECT_EQ(Expand(*instance, "%QVPROJECT%|%PROJECTDIR%|%PROJECTEXT%"), "||");
  EXPECT_FALSE(instance->GetModified());
  EXPECT_FALSE(instance->GetProjectLoaded());

  // The switch outweighs the mode: the load below asks for a log and gets a closed one. The
  // temporary log of the new project is deleted all the same.
  instance->SetDisableSaveLogtoArchive(true);
  instance->LoadProject(SaveNewProject(Folder.File("off.qvp5")), TProjectLogMode::Load, nullptr, false, nullptr);
  EXPECT_FALSE(instance->GetLogFile()->GetIsOpen());
  EXPECT_FALSE(Exists(temporary));
}

TEST_F(TApplicationFixture, SavingUnderANewNameMovesTheLogBesideIt)
{
  const std::string file = SaveNewProject(Folder.File("first.qvp5"));
  const auto instance = NewInstance();
  instance->LoadProject(file, TProjectLogMode::Load, nullptr, false, nullptr);
  const IZBInstanceLogPtr log = instance->GetLogFile();

  ASSERT_TRUE(instance->SaveProject(Folder.File("first.other"), true));
  // The log name comes from the folder and stem, so first.other and first.qvp5 share one log and
  // nothing is moved.
  EXPECT_EQ(log->GetFileName(), Folder.File("first.log5")) << "only the extension differs";

  // The target folder is made beforehand, so the test does not depend on the save making it.
  fs::create_directories(Folder.File("moved"));
  const std::string moved = Folder.File("moved/second name.qvp5");
  ASSERT_TRUE(instance->SaveProject(moved, true));
  // The same log object now reports the new place, so a holder of the pointer need not fetch it
  // again.
  EXPECT_EQ(log->GetFileName(), Folder.File("moved/second name.log5"));
  EXPECT_TRUE(log->GetIsOpen());
  EXPECT_TRUE(Exists(Folder.File("first.log5"))) << "the log was copied";
  EXPECT_EQ(instance->GetProjectFileName(), moved);
  EXPECT_EQ(Expand(*instance, "%PROJECTDIR%"), Folder.File("moved"));

  instance->NewProject();
  const std::string temporary = instance->GetLogFile()->GetFileName();
  ASSERT_TRUE(instance->SaveProject(Folder.File("fresh.qvp5"), true));
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), Folder.File("fresh.log5"));
  // A temporary log differs here from one beside a project: first.log5 stayed after the move, this
  // one must be deleted.
  EXPECT_FALSE(Exists(temporary)) << "the temporary log is gone once moved";
}

TEST_F(TApplicationFixture, ASaveFromInsideASaveReturnsFalse)
{
  const auto instance = NewInstance();
  instance->LoadProject(SaveNewProject(Folder.File("reentry.qvp5")), TProjectLogMode::Load, nullptr, false, nullptr);
  std::vector<bool> inner;
  // SaveProject asks the log for its latest build, and the fake calls this hook at that moment, so
  // the second save starts while the first is still running. The hook is set after the load
  // because a load brings a new log.
  Services->Logs.back()->OnLatestBuild = [&] {
    inner.push_back(instance->SaveProject(Folder.File("inner.qvp5"), true));
  };
  EXPECT_TRUE(instance->SaveProject(instance->GetProjectFileName(), true));
  // Exactly one entry, and it is false: the hook ran once and the inner save was turned down,
  // while the outer one still succeeded.
  EXPECT_EQ(inner, std::vector<bool>{false});
  EXPECT_FALSE(Exists(Folder.File("inner.qvp5")));
}

TEST_F(TApplicationFixture, ASaveThatCannotKeepAPersistentVariableSaysSoAndKeepsTheRest)
{
  const auto instance = NewInstance();
  instance->NewProject();
  const IVariableNameSpacePtr variables = instance->GetProject()->GetVariables();
  // Both variables are persistent, the third flag. An XML element name cannot start with a digit,
  // so "1KEPT" cannot be written while "KEPT" can.
  for (const auto& [name, value] : {std::pair{"KEPT", "one"}, std::pair{"1KEPT", "lost"}})
    variables->AddVariable(name, "", TVariableType::btString, "", value, false, false, true, "", "");
  const std::string file = Folder.File("kept.qvp5");
  try {
    instance->SaveProject(file, true);
    FAIL() << "the save left a persistent variable out without a word";
  } catch (const Exception& e) {
    // The messages are nested: the outer save error, then the information file's error, then on a
    // new line the variable that was left out.
    EXPECT_EQ(e.Message(),
              "Unable to save project information: " + file +
                " : Error saving project info file : " + Folder.File("kept.qvpInf") +
                "\r\nPersistent variable \"1KEPT\" was not saved: its name cannot be an XML element name");
  }
  // The exception comes after the writing and does not cancel it: project, breakpoints and the
  // remaining variable are all on disk.
  EXPECT_TRUE(Exists(file));
  EXPECT_TRUE(Exists(Folder.File("kept.qvpbrk"))) << "the breakpoints are saved all the same";
  std::string info = Testing::TTempFolder::Read(Folder.File("kept.qvpInf"));
  // In UTF-16 each ASCII character has one zero byte, so erasing the zeros leaves text that can be
  // searched.
  std::erase(info, '\0'); // UTF-16 text, ASCII only
  EXPECT_NE(info.find("<KEPT>"), std::string::npos) << info;
  EXPECT_NE(info.find("<![CDATA[one]]>"), std::string::npos) << info;
}

TEST_F(TApplicationFixture, SavingRecordsTheLatestBuildInTheProjectInformation)
{
  const auto instance = NewInstance();
  const std::string file = SaveNewProject(Folder.File("builds.qvp5"));
  instance->LoadProject(file, TProjectLogMode::Load, nullptr, false, nullptr);
  // Set after the load, on the log which that load created. The build ID must not be empty, or the
  // fake reports no build. In 45000.5 the whole part counts days and .5 is half a day, which gives
  // noon on 2023-03-15 in the text expected below.
  Services->Logs.back()->Latest = TZBInstanceLogBuild{45000.5, 0.25, false, "{BUILD-7}"};
  ASSERT_TRUE(instance->SaveProject(file, true));
  std::string info = Testing::TTempFolder::Read(Folder.File("builds.qvpInf"));
  std::erase(info, '\0'); // UTF-16 text, ASCII only
  EXPECT_NE(info.find("<LastBuildStart>2023-03-15 12:00:00</LastBuildStart>"), std::string::npos) << info;
  EXPECT_NE(info.find("<LastBuildState>False</LastBuildState>"), std::string::npos) << info;
}

TEST_F(TApplicationFixture, CustomActionsWithoutDefinitionAreRemovedWithTheirChildren)
{
  const std::string file = Folder.File("custom.qvp5");
  {
    const auto instance = NewInstance();
    instance->NewProject();
    const IZBActionPtr root = MainRoot(instance->GetProject());
    AddAction(root, "first");
    // This action has no type ID, so its definition counts as missing; its ordinary child has to
    // go with it. The one with "{LOADED-TYPE}" is kept.
    const IZBActionPtr missing = AddAction(root, "missing one", true);
    AddAction(missing, "child of missing");
    AddAction(root, "missing two", true);
    AddAction(root, "loaded", true, "{LOADED-TYPE}");
    AddAction(root, "last");
    ASSERT_TRUE(instance->SaveProject(file, true));
  }
  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(file, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  EXPECT_EQ(ChildDescriptions(MainRoot(instance->GetProject())), (std::vector<std::string>{"first", "loaded", "last"}));
  // A host reads them through the published interface.
  const IZBApplicationInstancePtr host = instance;
  // Two warnings for three removed actions: the child of a missing action gets none of its own.
  ASSERT_EQ(host->GetWarnings().size(), 2u);
  EXPECT_EQ(host->GetWarnings()[0].rfind("Definition not found for : ", 0), 0u);
  ASSERT_TRUE(instance->SaveProject(Folder.File("custom copy.qvp5"), true));
  // The list starts afresh with each operation: the two warnings of the load are gone and the save
  // adds its own.
  ASSERT_EQ(host->GetWarnings().size(), 1u);
  EXPECT_NE(host->GetWarnings()[0].find("not saved"), std::string::npos);

  // Declared before the instance whose callback refers to it, so it also outlives that instance.
  std::vector<std::string> asked;
  const auto strict = NewInstance();
  strict->SetZBAPDefnNotFoundProc([&](const std::string& name, bool& raise) {
    asked.push_back(name);
    // Raising at the first missing definition ends the load, so the callback is asked once
    // although the file has two such actions.
    raise = true;
  });
  try {
    strict->LoadProject(file, TProjectLogMode::DontLoad, nullptr, false, nullptr);
    FAIL() << "no exception";
  } catch (const EZBProjectLoadException& error) {
    EXPECT_EQ(std::string(error.what()), "ZBAP Definition not found for action: " + asked.at(0));
  }
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(strict->GetProject(), nullptr);
}

TEST_F(TApplicationFixture, ARelativeProjectNameCountsFromTheCurrentFolderOnceAndEveryPathFromItIsAbsolute)
{
  const std::string file = SaveNewProject(Folder.File("my.qvp5"));
  // Links in the folder's path are resolved here, because fs::relative resolves them too and the
  // absolute name made from its result starts at the real folder.
  const std::string folder = fs::weakly_canonical(Folder.Path()).string();
  const auto relative = [](const std::string& name) { return fs::relative(name, fs::current_path()).string(); };
  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(relative(file), TProjectLogMode::Load, nullptr, false, nullptr));
  // Had the relative name been applied to the current folder twice, or left as it was, the
  // variables would not match the real folder.
  EXPECT_EQ(Expand(*instance, "%PROJECTDIR%|%QVPROJECT%"), folder + "|" + folder + "/my.qvp5");
  EXPECT_EQ(instance->GetProjectFileName(), folder + "/my.qvp5");
  EXPECT_EQ(instance->GetProject()->GetFileName(), folder + "/my.qvp5");
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), folder + "/my.log5");

  // Saved under a relative name, the project goes by the absolute one too.
  ASSERT_TRUE(instance->SaveProject(relative(Folder.File("copy.qvp5")), true));
  EXPECT_EQ(Expand(*instance, "%PROJECTDIR%|%QVPROJECT%"), folder + "|" + folder + "/copy.qvp5");
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), folder + "/copy.log5");
}

// A name that goes up after a link to a folder names the file the system
// opens (up from the link's target), for a save as for a load: a save under
// the name the project was loaded by writes the file it was read from.
TEST_F(TApplicationFixture, SavingGoesUpFromALinksTargetAsLoadingDoes)
{
  // The root is made canonical so that the link below is the one link in the paths compared.
  const std::string root = fs::canonical(Folder.Path()).string();
  fs::create_directories(root + "/target/inner");
  fs::create_directories(root + "/other");
  // A relative link target counts from the folder that holds the link, so from "other" this leads
  // to target/inner. Going up from there gives "target", whereas striking out "lnk/.." in the text
  // would give "other".
  fs::create_directory_symlink("../target/inner", root + "/other/lnk");
  SaveNewProject(root + "/target/q.qvp5");
  const auto instance = NewInstance();
  ASSERT_TRUE(instance->LoadProject(root + "/other/lnk/../q.qvp5", TProjectLogMode::Load, nullptr, false, nullptr));
  EXPECT_EQ(instance->GetProjectFileName(), root + "/target/q.qvp5");

  ASSERT_TRUE(instance->SaveProject(root + "/other/lnk/../q.qvp5", true));
  // A file here would mean that the save shortened the path as text and wrote to a different file
  // from the one loaded.
  EXPECT_FALSE(Exists(root + "/other/q.qvp5"));
  EXPECT_EQ(instance->GetProjectFileName(), root + "/target/q.qvp5");
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), root + "/target/q.log5") << "the log stays where it is";

  // A new name by the same route checks the save that also has to move the log and set the
  // variables, not just write back to the loaded file.
  ASSERT_TRUE(instance->SaveProject(root + "/other/lnk/../copy.qvp5", true));
  EXPECT_TRUE(Exists(root + "/target/copy.qvp5"));
  EXPECT_FALSE(Exists(root + "/other/copy.qvp5"));
  EXPECT_EQ(Expand(*instance, "%PROJECTDIR%|%QVPROJECT%"), root + "/target|" + root + "/target/copy.qvp5");
  EXPECT_EQ(instance->GetLogFile()->GetFileName(), root + "/target/copy.log5");
}

} // namespace
} // namespace ApplicationTest
