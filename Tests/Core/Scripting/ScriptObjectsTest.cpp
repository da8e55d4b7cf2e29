// The objects the engine hands scripts, reached from each language on its
// real interpreter: every member of each object kind is called the way a
// script author writes it, and what the script saw lands in a probe.
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Custom.h"
#include "Core/PropertySets/PropertySetTestSupport.h"
#include "ScriptLanguagesTestSupport.h"
#include "ScriptingTestSupport.h"
#include "Support/TempFolder.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace Kavlo::Testing {
namespace {

using Type = TZBUserActionPropertyType;

// Registers the package type "Script.Info" once.
void RegisterScriptInfo()
{
  // A static local's initializer runs once per process, on the first call, so the type is added a
  // single time although every TScriptObjects constructor calls this function. The two defaults
  // matter to the cases: a new set reads Label as main and Count as 3.
  static const bool registered = [] {
    TPropertySetServices::TypeRegistry()->RegisterUserPropertySet(
      std::make_shared<PropertySetTest::TPackagePropertySetDef>(
        "Script.Info",
        std::vector<PropertySetTest::TPackagePropertySetDef::TProperty>{{"Label", Type::ptString, "main"},
                                                                        {"Count", Type::ptInteger, "3"}}));
    return true;
  }();
  (void)registered;
}

// One object of each kind, in the project of a language run, and a probe
// the scripts write what they saw into.
struct TScriptObjects
{
  // Starts with an empty Name, so a script that stops before it assigns Probe.Name leaves text
  // that matches no expected one. Each TScriptObjects makes its own probe, and no script sees
  // another's result.
  std::shared_ptr<ScriptingTest::TSample> Probe = std::make_shared<ScriptingTest::TSample>();
  std::shared_ptr<TZBWin32VersionNumberPropertySetObject> Numbers =
    std::make_shared<TZBWin32VersionNumberPropertySetObject>();
  // Left null here because the set can be created only once its type is registered, which the
  // constructor body does first.
  IPropertySetPtr Stamp;
  std::shared_ptr<TZBFileSetObject> Files = std::make_shared<TZBFileSetObject>();
  // Null until the constructor body builds it from the object list and object service of the run's
  // project.
  std::shared_ptr<TZBFileSetServiceImpl> FileSets;
  // The option-page case feeds it A=1 and B=2, parted by a carriage return and line feed. That
  // makes two lines, so Count reads 2 and Values('B') reads 2, and with a history count of 12 the
  // script reports 2|2|12|y.
  std::shared_ptr<TZBLogOptions> LogOptions = std::make_shared<TZBLogOptions>();
  ICommandLineBuilderPtr CommandLine = CoCommandLineBuilder::Create();
  // Scripts refresh the file set while they run, so the folder has to last as long as these
  // objects do; holding it as a member ties the lifetimes together.
  TTempFolder Folder;

  // Fills the project of the run as well as the members, so build one per run: a second would add
  // the same names again. The order of the AddObject calls is part of what the cases check, with
  // Numbers as object 0, Stamp as 1 and Files as 2.
  explicit TScriptObjects(TLanguageRun& run)
  {
    // Has to precede CreatePropertySet below, which looks the type up by the name Script.Info.
    RegisterScriptInfo();
    (void)TZBLogOptions::ClassMeta(); // as a host registering the page does
    // The services look the set up by this name, which is separate from the script parameter of
    // the same name added in Pass. Reset clears the version numbers but not the name: the second
    // case still reads Numbers after it.
    Numbers->Set_Name("Numbers");
    for (const auto& [name, value] :
         {std::pair{"MajorVersion", "1"}, {"MinorVersion", "2"}, {"ReleaseVersion", "3"}, {"BuildVersion", "4"}})
      Numbers->SetPropertyAsString(name, value, true);
    // Starts from the registered defaults. In the case that uses names in any case, label becomes
    // LABEL, a dash and Count, that is main-3. GetPropertyList gives Label,Count and count is
    // still 3, so the probe reads main-3|Script.Info|Label,Count|3.
    Stamp = TPropertySetServices::TypeRegistry()->CreatePropertySet("Script.Info");
    Stamp->Set_Name("Stamp");
    // Numbers goes in before Stamp, so the property-set service answers 1 for the index of Stamp.
    // That service counts property sets alone: its list holds 2 entries while the object list
    // holds 3.
    run.Project->ObjectList->AddObject(Numbers);
    run.Project->ObjectList->AddObject(Stamp);

    // Two of the three names end in .log, so a set that took in everything would count 3 files
    // instead of 1. The temporary stream is destroyed at the end of the statement, which closes
    // the file before the refresh below reads the folder.
    for (const char* name : {"a.txt", "b.log", "c.log"})
      std::ofstream(Folder.Path() + "/" + name) << name;
    Files->SetName("Sources");
    Files->SetBaseDirectory(Folder.Path());
    // The set begins with this one include pattern. The case on patterns adds a second, hence
    // Count 2 and IndexOf 1 for the new one, while GetPattern(0) still returns the one added here.
    Files->GetPatternList()->AddFileSetPattern()->SetItem("*.txt");
    run.Project->ObjectList->AddObject(Files);
    // Needs the base directory and the pattern in place, so it comes after both.
    Files->RefreshFileSet(run.Action); // as the action defining it does
    // Works on the project's own object list but numbers file sets separately: Sources is object 2
    // of the project and file set 0 here.
    FileSets = std::make_shared<TZBFileSetServiceImpl>(run.Project->ObjectList, nullptr, run.Project->ObjectService);

    // The command-line case removes -a through RemoveArgument2 and -b through
    // RemoveArgumentByName. Keeping -c shows that a removal takes just the named argument, and the
    // probe reads --c, with a dash for each one gone.
    for (const char* name : {"-a", "-b", "-c"})
      CommandLine->AddArgument(name, "", TQuoted::qtNone);

    // Starts at 1 and becomes 3 when the script adds 2. Were it handed over as text, JavaScript
    // would join the two into 12 instead.
    Add(run.Project->Variables, "Total", TVariableType::btInteger, "1");
    // The script stores 0.25, which is exact in binary, so multiplying it by 4 gives exactly 1 and
    // no rounding upsets the compared text. Python wraps the product in int() because str() of the
    // float would give 1.0.
    Add(run.Project->Variables, "Ratio", TVariableType::btDouble, "0");
    Add(run.Project->Variables, "Ready", TVariableType::btBoolean, "False");
    // Gets the number 7 from the script and has to hand it back as text: the Python script joins
    // it with + and no str(), which raises a TypeError for a number.
    Add(run.Project->Variables, "Label", TVariableType::btString, "");
  }

  // The objects as parameters of the script, as the engine hands them.
  void Pass(const IZBActionScriptPtr& script, const TLanguageRun& run) const
  {
    // Wraps an interface in an object scripts can call and adds it under the name the scripts use,
    // so a name given here must match the script texts.
    const auto pass = [&](const char* name, const IInterfacePtr& object) {
      script->GetParams()->AddParam(name, TScriptParamType::ptConst)->SetValue(ScriptObjectOf(object));
    };
    pass("Probe", Probe);
    // The two property sets supply their own script object through GetObject, so they do not go
    // through the lambda.
    script->GetParams()->AddParam("Numbers", TScriptParamType::ptConst)->SetValue(Numbers->GetObject());
    script->GetParams()->AddParam("Stamp", TScriptParamType::ptConst)->SetValue(Stamp->GetObject());
    // This and the next two come from the run's project rather than from the members, and so show
    // what the constructor added there.
    pass("Sets", run.Project->PropertySets);
    // One case passes Stamp and Numbers back to UnRegisterObject, so the service must recognise
    // its objects from the script objects handed in. A later lookup gives null, Nothing or None,
    // which the script reports as gone for each of the two.
    pass("Objects", run.Project->ObjectService);
    pass("ObjectList", run.Project->ObjectList);
    // The same set that FileSets finds as Sources. The service case refreshes it through that path
    // and reads File(0) through this one, which works because both lead to one object.
    pass("Files", Files);
    pass("FileSets", FileSets);
    pass("LogOptions", LogOptions);
    pass("CommandLine", CommandLine);
  }
};

// One check written once per language against a single expected text. For that to work the scripts
// report yes-or-no values as y or n, since the languages spell true differently, and the Python
// ones turn numbers into text with str(), since its + does not mix the two.
struct TObjectCase
{
  // Shown in the trace of a failure; it does not steer the test.
  const char* Kind;
  // A doubled backslash reaches the script as an escape of its own, as in 'A=1\\r\\nB=2', while a
  // single \n is a real line break between statements.
  const char* JavaScript;
  // VBScript strings have no backslash escapes, so a line break inside one is written with vbCrLf,
  // and statements are parted by real line breaks. The variable t is never assigned, which makes
  // it an Empty value where the other languages pass ''.
  const char* VBScript;
  const char* Python; // nullptr for an object the language does not see
  // Values are parted by a vertical bar so that an empty one still shows: in
  // Stamp|PropertySetObject||yn|5|Script.Info|2 the gap is the property Missing, read with false
  // as the second argument. The yn says that count exists and that x is refused as its value.
  const char* Seen;   // the probe's name
};

// Runs each script against objects of its own and compares the probe's Name with the text of the
// case. A new case needs a script or nullptr per language, must set Probe.Name, and can count on
// the state the TScriptObjects constructor sets up. A failing script does not stop the others,
// because the checks are EXPECT ones.
TEST(ScriptObjects, EveryMemberOfEachObjectReachesEveryLanguage)
{
  // In the first case BuildVersion is excluded before anything is read. HasProperty then gives n
  // and the property list ends at ReleaseVersion, yet ToString still prints the 4 as its last
  // part. Asking for minorversion in lower case finds the 7 stored under MinorVersion.
  const TObjectCase cases[] = {
    {"property set: its interface",
     "Numbers.SetPropertyAsString('MinorVersion', '7', true);\n"
     "Numbers.ExcludedProperties.Add('BuildVersion');\n"
     "Probe.Name = Numbers.Category + '|' + Numbers.TypeName() + '|' + Numbers.GetPropertyAsString('minorversion', "
     "true) + '|' + Numbers.GetPropertyListEx(true) + '|' + (Numbers.HasProperty('BuildVersion') ? 'y' : 'n') + '|' "
     "+ Numbers.GetMemberNames.Count + '|' + Numbers.ToString() + '|' + Numbers.GetPropertyAlias('MajorVersion');",
     "Numbers.SetPropertyAsString \"MinorVersion\", \"7\", True\n"
     "Numbers.ExcludedProperties.Add \"BuildVersion\"\n"
     "If Numbers.HasProperty(\"BuildVersion\") Then has = \"y\" Else has = \"n\"\n"
     "Probe.Name = Numbers.Category & \"|\" & Numbers.TypeName & \"|\" & Numbers.GetPropertyAsString(\"minorversion\", "
     "True) & \"|\" & Numbers.GetPropertyListEx(True) & \"|\" & has & \"|\" & Numbers.GetMemberNames.Count & \"|\" & "
     "Numbers.ToString() & \"|\" & Numbers.GetPropertyAlias(\"MajorVersion\")",
     "Numbers.SetPropertyAsString('MinorVersion', '7', True)\n"
     "Numbers.ExcludedProperties.Add('BuildVersion')\n"
     "Probe.Name = Numbers.Category + '|' + Numbers.TypeName() + '|' + Numbers.GetPropertyAsString('minorversion', "
     "True) + '|' + Numbers.GetPropertyListEx(True) + '|' + ('y' if Numbers.HasProperty('BuildVersion') else 'n') + "
     "'|' + str(Numbers.GetMemberNames.Count) + '|' + Numbers.ToString() + '|' + "
     "Numbers.GetPropertyAlias('MajorVersion')",
     "PropertySetObject|Win32 Version Numbers|7|Name,MajorVersion,MinorVersion,ReleaseVersion|n|7|1.7.3.4|"
     "MajorVersion"},
    {"property set: checks, the scripting forms and reset",
     "var ok = Numbers.CanAcceptValue('MajorVersion', '12', '') && !Numbers.CanAcceptValue('MajorVersion', 'x', '');\n"
     "Numbers.SetPropertyAsStringForScripting('ReleaseVersion', '9', true);\n"
     "var before = Numbers.GetPropertyAsStringForScripting('ReleaseVersion', true) + Numbers.TypeNameForScripting() + "
     "(Numbers.HasPropertyForScripting('MajorVersion') ? 'y' : 'n');\n"
     "Numbers.Reset();\n"
     "Probe.Name = (ok ? 'y' : 'n') + '|' + before + '|' + Numbers.ToString() + '|' + Numbers.GetObject().Name + '|' "
     "+ Numbers.MajorVersion;",
     "ok = Numbers.CanAcceptValue(\"MajorVersion\", \"12\", t) And Not Numbers.CanAcceptValue(\"MajorVersion\", \"x\", "
     "t)\n"
     "Numbers.SetPropertyAsStringForScripting \"ReleaseVersion\", \"9\", True\n"
     "If Numbers.HasPropertyForScripting(\"MajorVersion\") Then has = \"y\" Else has = \"n\"\n"
     "earlier = Numbers.GetPropertyAsStringForScripting(\"ReleaseVersion\", True) & Numbers.TypeNameForScripting & "
     "has\n"
     "Numbers.Reset\n"
     "If ok Then ok = \"y\" Else ok = \"n\"\n"
     "Probe.Name = ok & \"|\" & earlier & \"|\" & Numbers.ToString & \"|\" & Numbers.GetObject().Name & \"|\" & "
     "Numbers.MajorVersion",
     "ok = Numbers.CanAcceptValue('MajorVersion', '12', '') and not Numbers.CanAcceptValue('MajorVersion', 'x', '')\n"
     "Numbers.SetPropertyAsStringForScripting('ReleaseVersion', '9', True)\n"
     "before = Numbers.GetPropertyAsStringForScripting('ReleaseVersion', True) + Numbers.TypeNameForScripting() + "
     "('y' if Numbers.HasPropertyForScripting('MajorVersion') else 'n')\n"
     "Numbers.Reset()\n"
     "Probe.Name = ('y' if ok else 'n') + '|' + before + '|' + Numbers.ToString() + '|' + Numbers.GetObject().Name + "
     "'|' + str(Numbers.MajorVersion)",
     "y|9Win32 Version Numbersy|0.0.0.0|Numbers|0"},
    {"package-defined property set: its values by name in any case",
     "Stamp.label = Stamp.LABEL + '-' + Stamp.Count;\n"
     "Probe.Name = Stamp.Label + '|' + Stamp.TypeName() + '|' + Stamp.GetPropertyList() + '|' + "
     "Stamp.GetPropertyAsString('count');",
     "Stamp.label = Stamp.LABEL & \"-\" & Stamp.Count\n"
     "Probe.Name = Stamp.Label & \"|\" & Stamp.TypeName & \"|\" & Stamp.GetPropertyList & \"|\" & "
     "Stamp.GetPropertyAsString(\"count\")",
     "Stamp.label = Stamp.LABEL + '-' + str(Stamp.Count)\n"
     "Probe.Name = Stamp.Label + '|' + Stamp.TypeName() + '|' + Stamp.GetPropertyList() + '|' + "
     "Stamp.GetPropertyAsString('count')",
     "main-3|Script.Info|Label,Count|3"},
    {"package-defined property set: the members of every property set",
     "Stamp.SetPropertyAsString('Count', '5', true);\n"
     "Probe.Name = Stamp.Name + '|' + Stamp.Category + '|' + Stamp.GetPropertyAsString('Missing', false) + '|' + "
     "(Stamp.HasProperty('count') ? 'y' : 'n') + (Stamp.CanAcceptValue('Count', 'x', '') ? 'y' : 'n') + '|' + "
     "Stamp.Count + '|' + Stamp.CustomPropertySetTypeName + '|' + Stamp.GetMemberNames.Count;",
     "Stamp.SetPropertyAsString \"Count\", \"5\", True\n"
     "If Stamp.HasProperty(\"count\") Then has = \"y\" Else has = \"n\"\n"
     "If Stamp.CanAcceptValue(\"Count\", \"x\", t) Then can = \"y\" Else can = \"n\"\n"
     "Probe.Name = Stamp.Name & \"|\" & Stamp.Category & \"|\" & Stamp.GetPropertyAsString(\"Missing\", False) & "
     "\"|\" & has & can & \"|\" & Stamp.Count & \"|\" & Stamp.CustomPropertySetTypeName & \"|\" & "
     "Stamp.GetMemberNames.Count",
     "Stamp.SetPropertyAsString('Count', '5', True)\n"
     "Probe.Name = Stamp.Name + '|' + Stamp.Category + '|' + Stamp.GetPropertyAsString('Missing', False) + '|' + "
     "('y' if Stamp.HasProperty('count') else 'n') + ('y' if Stamp.CanAcceptValue('Count', 'x', '') else 'n') + '|' "
     "+ str(Stamp.Count) + '|' + Stamp.CustomPropertySetTypeName + '|' + str(Stamp.GetMemberNames.Count)",
     "Stamp|PropertySetObject||yn|5|Script.Info|2"},
    {"property-set service and its lists",
     "var list = Sets.GetPropertySetList('');\n"
     "Probe.Name = list.Count + '|' + list.PropertySets(0).TypeName() + '|' + "
     "list.FindPropertySetByName('stamp').Label "
     "+ '|' + Sets.GetPropertySetByName('Stamp').GetPropertyAsString('Label', true) + '|' + "
     "Sets.GetPropertySetIndex('Stamp') + '|' + Sets.GetPropertySetByIndex(0).Category;",
     "Set list = Sets.GetPropertySetList(\"\")\n"
     "Probe.Name = list.Count & \"|\" & list.PropertySets(0).TypeName & \"|\" & list.FindPropertySetByName(\"stamp\")"
     ".Label & \"|\" & Sets.GetPropertySetByName(\"Stamp\").GetPropertyAsString(\"Label\", True) & \"|\" & "
     "Sets.GetPropertySetIndex(\"Stamp\") & \"|\" & Sets.GetPropertySetByIndex(0).Category",
     "lst = Sets.GetPropertySetList('')\n"
     "Probe.Name = str(lst.Count) + '|' + lst.PropertySets(0).TypeName() + '|' + "
     "lst.FindPropertySetByName('stamp').Label + '|' + Sets.GetPropertySetByName('Stamp').GetPropertyAsString('Label', "
     "True) + '|' + str(Sets.GetPropertySetIndex('Stamp')) + '|' + Sets.GetPropertySetByIndex(0).Category",
     "2|Win32 Version Numbers|main|main|1|PropertySetObject"},
    {"project-object service, handed a set back",
     "Probe.Name = Objects.GetRegisteredObject('Stamp', 'PropertySetObject').Label + '|' + "
     "(Objects.IsDuplicateObject('Numbers', 'PropertySetObject') ? 'y' : 'n') + '|' + "
     "Objects.GetRegisteredObject('Sources', 'FileSetObject').Name;\n"
     "Objects.UnRegisterObject(Stamp); Objects.UnRegisterObject(Numbers);\n"
     "Probe.Name += (Objects.GetRegisteredObject('Stamp', 'PropertySetObject') == null ? '|gone' : '|kept') + "
     "(Objects.GetRegisteredObject('Numbers', 'PropertySetObject') == null ? '|gone' : '|kept');",
     "If Objects.IsDuplicateObject(\"Numbers\", \"PropertySetObject\") Then dup = \"y\" Else dup = \"n\"\n"
     "seen = Objects.GetRegisteredObject(\"Stamp\", \"PropertySetObject\").Label & \"|\" & dup & \"|\" & "
     "Objects.GetRegisteredObject(\"Sources\", \"FileSetObject\").Name\n"
     "Objects.UnRegisterObject Stamp\nObjects.UnRegisterObject Numbers\n"
     "For Each setName In Array(\"Stamp\", \"Numbers\")\n"
     "  If Objects.GetRegisteredObject(setName, \"PropertySetObject\") Is Nothing Then seen = seen & \"|gone\" Else "
     "seen = seen & \"|kept\"\n"
     "Next\nProbe.Name = seen",
     "seen = Objects.GetRegisteredObject('Stamp', 'PropertySetObject').Label + '|' + "
     "('y' if Objects.IsDuplicateObject('Numbers', 'PropertySetObject') else 'n') + '|' + "
     "Objects.GetRegisteredObject('Sources', 'FileSetObject').Name\n"
     "Objects.UnRegisterObject(Stamp)\nObjects.UnRegisterObject(Numbers)\n"
     "Probe.Name = seen + ''.join('|gone' if Objects.GetRegisteredObject(n, 'PropertySetObject') is None else '|kept' "
     "for n in ['Stamp', 'Numbers'])",
     "main|y|Sources|gone|gone"},
    {"project-object list",
     "Probe.Name = ObjectList.Count + '|' + ObjectList.FindObjectByName('stamp').Label + '|' + "
     "ObjectList.ProjectObjects(0).TypeName() + '|' + ObjectList.ProjectObjects(2).Name;",
     "Probe.Name = ObjectList.Count & \"|\" & ObjectList.FindObjectByName(\"stamp\").Label & \"|\" & "
     "ObjectList.ProjectObjects(0).TypeName & \"|\" & ObjectList.ProjectObjects(2).Name",
     "Probe.Name = str(ObjectList.Count) + '|' + ObjectList.FindObjectByName('stamp').Label + '|' + "
     "ObjectList.ProjectObjects(0).TypeName() + '|' + ObjectList.ProjectObjects(2).Name",
     "3|main|Win32 Version Numbers|Sources"},
    {"file set with its patterns and filters",
     "var p = Files.IncludePatterns.AddPattern(); p.Item = '*.txt'; p.Recurse = false;\n"
     "var f = Files.Filters.AddFilter('Contains'); f.CompareText = 'x';\n"
     "Probe.Name = Files.Name + '|' + Files.IncludePatterns.Count + '|' + Files.IncludePatterns.GetPattern(0).Item + "
     "'|' + Files.IncludePatterns.IndexOf(p) + '|' + Files.Filters.GetFilter(0).FilterTypeName + '|' + "
     "Files.Filters.GetFilter(0).CompareText + '|' + Files.Filters.Count;",
     "Set p = Files.IncludePatterns.AddPattern()\np.Item = \"*.txt\"\np.Recurse = False\n"
     "Set f = Files.Filters.AddFilter(\"Contains\")\nf.CompareText = \"x\"\n"
     "Probe.Name = Files.Name & \"|\" & Files.IncludePatterns.Count & \"|\" & Files.IncludePatterns.GetPattern(0).Item "
     "& \"|\" & Files.IncludePatterns.IndexOf(p) & \"|\" & Files.Filters.GetFilter(0).FilterTypeName & \"|\" & "
     "Files.Filters.GetFilter(0).CompareText & \"|\" & Files.Filters.Count",
     "p = Files.IncludePatterns.AddPattern()\np.Item = '*.txt'\np.Recurse = False\n"
     "f = Files.Filters.AddFilter('Contains')\nf.CompareText = 'x'\n"
     "Probe.Name = Files.Name + '|' + str(Files.IncludePatterns.Count) + '|' + "
     "Files.IncludePatterns.GetPattern(0).Item + '|' + str(Files.IncludePatterns.IndexOf(p)) + '|' + "
     "Files.Filters.GetFilter(0).FilterTypeName + '|' + Files.Filters.GetFilter(0).CompareText + '|' + "
     "str(Files.Filters.Count)",
     "Sources|2|*.txt|1|Contains|x|1"},
    {"file-set service, its list and the files of a set",
     "var s = FileSets.GetFileSetByName('Sources'); s.Refresh();\n"
     "Probe.Name = s.Count + '|' + (s.IsEmpty ? 'y' : 'n') + '|' + Files.File(0).replace(/.*\\//, '') + '|' + "
     "FileSets.GetFileSetList().Count + '|' + FileSets.GetFileSetList().FindFileSetByName('sources').Name + '|' + "
     "FileSets.GetFileSetIndex('Sources') + '|' + FileSets.GetFileSetByIndex(0).Count;",
     "Set s = FileSets.GetFileSetByName(\"Sources\")\ns.Refresh\n"
     "If s.IsEmpty Then blank = \"y\" Else blank = \"n\"\n"
     "Probe.Name = s.Count & \"|\" & blank & \"|\" & Mid(Files.File(0), InStrRev(s.FileName(0), \"/\") + 1) & \"|\" & "
     "FileSets.GetFileSetList().Count & \"|\" & FileSets.GetFileSetList().FindFileSetByName(\"sources\").Name & "
     "\"|\" & FileSets.GetFileSetIndex(\"Sources\") & \"|\" & FileSets.GetFileSetByIndex(0).Count",
     "s = FileSets.GetFileSetByName('Sources')\ns.Refresh()\n"
     "Probe.Name = str(s.Count) + '|' + ('y' if s.IsEmpty else 'n') + '|' + Files.File(0).split('/')[-1] + '|' + "
     "str(FileSets.GetFileSetList().Count) + '|' + FileSets.GetFileSetList().FindFileSetByName('sources').Name + "
     "'|' + str(FileSets.GetFileSetIndex('Sources')) + '|' + str(FileSets.GetFileSetByIndex(0).Count)",
     "1|n|a.txt|1|Sources|0|1"},
    {"option page: its published properties and method",
     "LogOptions.AssignOtherXMLOptions('A=1\\r\\nB=2');\n"
     "LogOptions.LogHistoryCount = 12; LogOptions.SwitchToLiveLoggingTabIfEnabled = true;\n"
     "Probe.Name = LogOptions.OtherXMLOptions.Count + '|' + LogOptions.OtherXMLOptions.Values('B') + '|' + "
     "LogOptions.LogHistoryCount + '|' + (LogOptions.SwitchToLiveLoggingTabIfEnabled ? 'y' : 'n');",
     "LogOptions.AssignOtherXMLOptions \"A=1\" & vbCrLf & \"B=2\"\n"
     "LogOptions.LogHistoryCount = 12\nLogOptions.SwitchToLiveLoggingTabIfEnabled = True\n"
     "If LogOptions.SwitchToLiveLoggingTabIfEnabled Then switched = \"y\" Else switched = \"n\"\n"
     "Probe.Name = LogOptions.OtherXMLOptions.Count & \"|\" & LogOptions.OtherXMLOptions.Values(\"B\") & \"|\" & "
     "LogOptions.LogHistoryCount & \"|\" & switched",
     "LogOptions.AssignOtherXMLOptions('A=1\\r\\nB=2')\n"
     "LogOptions.LogHistoryCount = 12\nLogOptions.SwitchToLiveLoggingTabIfEnabled = True\n"
     "Probe.Name = str(LogOptions.OtherXMLOptions.Count) + '|' + LogOptions.OtherXMLOptions.Values('B') + '|' + "
     "str(LogOptions.LogHistoryCount) + '|' + ('y' if LogOptions.SwitchToLiveLoggingTabIfEnabled else 'n')",
     "2|2|12|y"},
    {"command line: arguments removed by name under both names",
     "CommandLine.RemoveArgument2('-a'); CommandLine.RemoveArgumentByName('-b');\n"
     "Probe.Name = (CommandLine.GetArgumentByName('-a') == null ? '-' : 'a') + (CommandLine.GetArgumentByName('-b') "
     "== null ? '-' : 'b') + (CommandLine.GetArgumentByName('-c') == null ? '-' : 'c');",
     "CommandLine.RemoveArgument2 \"-a\"\nCommandLine.RemoveArgumentByName \"-b\"\n"
     "If CommandLine.GetArgumentByName(\"-a\") Is Nothing Then a = \"-\" Else a = \"a\"\n"
     "If CommandLine.GetArgumentByName(\"-b\") Is Nothing Then b = \"-\" Else b = \"b\"\n"
     "If CommandLine.GetArgumentByName(\"-c\") Is Nothing Then c = \"-\" Else c = \"c\"\n"
     "Probe.Name = a & b & c",
     "CommandLine.RemoveArgument2('-a')\nCommandLine.RemoveArgumentByName('-b')\n"
     "Probe.Name = ''.join('-' if CommandLine.GetArgumentByName(n) is None else n[1] for n in ['-a', '-b', '-c'])",
     "--c"},
    {"typed variables assigned from the language's own values",
     "QVVars.Total = QVVars.Total + 2; QVVars.Ratio = 0.25; QVVars.Ready = true; QVVars.Label = 7;\n"
     "Probe.Name = QVVars.Total + '|' + QVVars.Ratio * 4 + '|' + (QVVars.Ready ? 'y' : 'n') + '|' + QVVars.Label;",
     "QVVars.Total = QVVars.Total + 2\nQVVars.Ratio = 0.25\nQVVars.Ready = True\nQVVars.Label = 7\n"
     "If QVVars.Ready Then flag = \"y\" Else flag = \"n\"\n"
     "Probe.Name = QVVars.Total & \"|\" & QVVars.Ratio * 4 & \"|\" & flag & \"|\" & QVVars.Label",
     "QVVars.Total = QVVars.Total + 2\nQVVars.Ratio = 0.25\nQVVars.Ready = True\nQVVars.Label = 7\n"
     "Probe.Name = str(QVVars.Total) + '|' + str(int(QVVars.Ratio * 4)) + '|' + ('y' if QVVars.Ready else 'n') + "
     "'|' + QVVars.Label",
     "3|1|y|7"},
    {"script-function library",
     "Probe.Name = ExtractMajorVer('4.5.6.7') + '|' + ExtractFileExt('a/b.txt') + '|' + ChangeFileExt('x.c', '.o');",
     "Probe.Name = ExtractMajorVer(\"4.5.6.7\") & \"|\" & ExtractFileExt(\"a/b.txt\") & \"|\" & "
     "ChangeFileExt(\"x.c\", \".o\")",
     nullptr, // Python scripts do not see the global functions
     "4|.txt|x.o"},
    {"build-server context",
     "Probe.Name = (Pontivar.IsRunningUnderPontivar ? 'y' : 'n') + '|' + Pontivar.Build.Version.DotNet.Major + '|' + "
     "Pontivar.Build.Version.Windows.Release + '|' + Pontivar.AgentProperties.Count;",
     "If Pontivar.IsRunningUnderPontivar Then running = \"y\" Else running = \"n\"\n"
     "Probe.Name = running & \"|\" & Pontivar.Build.Version.DotNet.Major & \"|\" & "
     "Pontivar.Build.Version.Windows.Release & \"|\" & Pontivar.AgentProperties.Count",
     "Probe.Name = ('y' if Pontivar.IsRunningUnderPontivar else 'n') + '|' + str(Pontivar.Build.Version.DotNet.Major) "
     "+ '|' + str(Pontivar.Build.Version.Windows.Release) + '|' + str(Pontivar.AgentProperties.Count)",
     "n|0|0|0"},
  };
  // The inner loop pairs each language name with its script. The first pair fixes the element type
  // as two const char pointers, which lets a null script through to the test below.
  for (const TObjectCase& c : cases)
    for (const auto& [language, text] :
         {std::pair{"JavaScript", c.JavaScript}, {"VBScript", c.VBScript}, {"Python", c.Python}}) {
      // Has to come before the trace, as adding a null pointer to a std::string is undefined
      // behaviour.
      if (!text)
        continue;
      // The std::string comes first because two const char pointers cannot be added. The trace
      // lasts until the end of this iteration, so both checks below carry the language, the case
      // and the script.
      SCOPED_TRACE(std::string(language) + ", " + c.Kind + ":\n" + text);
      // A new run per script: cases unregister sets and change variables, and the next script must
      // find none of that.
      TLanguageRun run(language);
      // Declared after run, so it is destroyed first, while the run is still there. The const
      // covers the pointers and not the objects behind them, which the scripts do change.
      const TScriptObjects objects(run);
      // Pass goes in as a callback because Run supplies the script that takes the parameters. The
      // error log is added to the message on failure, which shows what the interpreter said.
      EXPECT_TRUE(run.Run(text, {}, {}, [&](const IZBActionScriptPtr& script) { objects.Pass(script, run); }))
        << run.ErrorLog();
      // Checked even after a failed run, when the text shows whether the script got as far as
      // setting it.
      EXPECT_EQ(objects.Probe->Name, c.Seen);
    }
}

// A value a property set lacks, or excludes, fails the script with the
// set's own message, in every language.
TEST(ScriptObjects, PropertySetsRefuseNamesTheyLackNamingThem)
{
  // Leaving out the last argument, or passing true, makes a missing name an error, whereas the
  // case above that passes false for Missing gets empty text. An excluded name fails even with
  // false, as the last row shows. Numbers and Stamp word the missing-name message differently, so
  // a row must quote the text of its own set.
  const struct
  {
    const char* Language;
    // None of these touches the probe; the failure itself is the result.
    const char* Script;
    // Must match a stretch of the log exactly, including case and the spaces around the colon.
    const char* Logged;
  } cases[] = {
    {"JavaScript", "Stamp.GetPropertyAsString('Missing');", "Property :Missing not found"},
    {"VBScript", "Stamp.SetPropertyAsString \"Missing\", \"1\"", "Property :Missing not found"},
    {"Python", "Stamp.GetPropertyAsString('Missing', True)", "Property :Missing not found"},
    {"VBScript", "x = Numbers.GetPropertyAsString(\"Missing\", True)",
     "Object does not have a property named : Missing"},
    {"Python", "Numbers.ExcludedProperties.Add('MajorVersion')\nNumbers.GetPropertyAsString('MajorVersion', False)",
     "Property MajorVersion is excluded from this property set."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ": " + c.Script);
    TLanguageRun run(c.Language);
    // The last row excludes MajorVersion on its own copy of Numbers, so that change ends with this
    // iteration.
    const TScriptObjects objects(run);
    // A script that ends normally fails the test here: if the refusal were swallowed, a misspelt
    // property name would go unnoticed by the script's author.
    EXPECT_FALSE(run.Run(c.Script, {}, {}, [&](const IZBActionScriptPtr& script) { objects.Pass(script, run); }));
    // Searched for as a part of the log, so text that an interpreter puts around the message does
    // not matter.
    EXPECT_NE(run.ErrorLog().find(c.Logged), std::string::npos) << run.ErrorLog();
  }
}

} // namespace
} // namespace Kavlo::Testing
