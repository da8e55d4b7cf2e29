/*
 * Checks the action registry: types go in by class or as custom records with an ID, and come back
 * by name, type ID, class or category, together with images, notifications and property pages.
 * Most tests build their own TCoreActionService on the stack, so names, categories and image slots
 * start fresh there. The container tests instead reach one process-wide service through
 * ActionService() and its sibling accessors, and call Shutdown so that registrations do not leak
 * into the next test. Class metadata, the serialization registry, image resources and the IDE flag
 * are process-wide and outlive a test, which makes the order of the tests matter.
 */
#include "Core/Actions/FileSets/Kavlo.Core.Actions.FileSets.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitLoopAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ForLoopAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IfThenAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.SwitchCaseActions.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.WhileAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Actions/Kavlo.Core.Actions.CustomActionRegister.h"
#include "Core/Actions/Kavlo.Core.Actions.Lists.h"
#include "Core/Actions/Kavlo.Core.Actions.PropertySets.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

// Action classes whose display names the tests choose.
template <int N>
class TRegistryAction : public TZBAction
{
public:
  // The function-local static registers the class on the first call for a given N and never again.
  // Later calls return the same object, so its address can serve as the class identity that the
  // tests compare.
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TRegistryAction>("TRegistryAction" + std::to_string(N), &TZBAction::ClassMeta())
        .SerializeAs("test.registry." + std::to_string(N))
        .Register();
    return meta;
  }
  // N of 4 is folded onto 1, so classes 1 and 4 both answer "Action 1" while remaining distinct
  // types; the name collision test needs that pair. N of 2 gives "Action 2" and N of 3 gives
  // "Copy".
  std::string GetActionName() override { return N == 3 ? "Copy" : "Action " + std::to_string(N == 4 ? 1 : N); }
  std::string GetActionKeywords() override { return "kw" + std::to_string(N); }
};

// Calling this also triggers the metadata registration for its N, so a test needs no separate
// setup step before using the class.
TZBActionClass Class1()
{
  return &TRegistryAction<1>::ClassMeta();
}
TZBActionClass Class2()
{
  return &TRegistryAction<2>::ClassMeta();
}
TZBActionClass Class3()
{
  return &TRegistryAction<3>::ClassMeta();
}
TZBActionClass Class4()
{
  return &TRegistryAction<4>::ClassMeta();
}

// Every pixel gets the same colour, so a 16 by 16 bitmap holds 256 equal values and looking at
// pixel 0 is enough to tell whose picture sits in a slot.
TActionBitmap Bitmap(int width, int height, std::uint32_t colour)
{
  return TActionBitmap{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), colour)};
}

// Builds a record that is valid unless a test spoils it. All records share Class2, so only the ID
// tells them apart, and the serialize name is derived from it: "{D1}" becomes "custom.{D1}". A
// null bitmap means the record brings no picture.
TCustomActionRegoRec Custom(const std::string& name, const std::string& id, const std::string& category = "Custom",
                            TActionBitmapPtr bitmap = nullptr)
{
  TCustomActionRegoRec rec;
  rec.Name = name;
  rec.Category = category;
  rec.Package = "Deploy.pkgx";
  rec.ActionClass = Class2();
  rec.Bitmap = std::move(bitmap);
  rec.CustomActionID = id;
  rec.SerializeAs = "custom." + id;
  return rec;
}

// Keeps the order in which the service returns the categories, so comparing the result checks
// sorting as well as content.
std::vector<std::string> CategoryNames(TCoreActionService& service)
{
  std::vector<std::string> names;
  for (const IBuildActionCategoryPtr& category : service.GetCategories())
    names.push_back(category->GetName());
  return names;
}

// Flattens the callbacks into one ordered list, so a single comparison checks both content and
// bracketing. Additions are logged by display name but removals by type ID, because the removal
// callback receives nothing else.
class TRecordingNotifier : public TWeakReferencedObject, public virtual IActionRegistrationNotifier
{
public:
  std::vector<std::string> Calls;
  void BeginUpdate() override { Calls.push_back("BeginUpdate"); }
  void BeginChange() override { Calls.push_back("BeginChange"); }
  void ActionTypeAdded(const TZBActionTypeData& actionType) override { Calls.push_back("+" + actionType.Name); }
  void ActionTypeRemoved(const std::string& typeID) override { Calls.push_back("-" + typeID); }
  void EndChange() override { Calls.push_back("EndChange"); }
  void EndUpdate() override { Calls.push_back("EndUpdate"); }
};

// Outside the IDE no type gets a picture; must run before the IDE test
// switches the process into IDE mode.
TEST(ActionService, OutsideTheIdeTypesHaveNoImageButTheStandardImagesLoad)
{
  // A fatal assertion, because the -1 expected below means nothing once the process is in IDE
  // mode.
  ASSERT_FALSE(_ISIDE());
  TActionImageResources::Register("HREGISTRY1", Bitmap(16, 16, 1));
  TCoreActionService service;
  // The standard images take indexes 0 to 14, so the first picture a test adds elsewhere in these
  // tests lands at 15.
  EXPECT_EQ(service.GetImageList().Count(), 15);
  // The resource named here was registered above with icon size, so the missing image comes from
  // the mode and not from a failed lookup.
  service.RegisterActionClass("Files", Class1(), "HREGISTRY1");
  EXPECT_EQ(service.GetImageIndexByClass(Class1()), -1);
  EXPECT_EQ(service.GetImageList().Count(), 15);
}

TEST(ActionService, RegistersFindsByNameAndByClassAndIgnoresDuplicates)
{
  TCoreActionService service;
  service.RegisterActionClass("Files", Class1(), "");
  // The package applies to registrations that follow it. Class1 is already known, so its second
  // registration is dropped whole: it stays in "Files" under package "Core", and only Class3 is
  // credited to "Extra.so".
  service.SetCurrentPackage("Extra.so");
  service.RegisterActionClass("Misc", Class1(), "");
  service.RegisterActionClass("Misc", Class3(), "");

  // Name lookup ignores case, and an unknown name gives a null class instead of an error.
  EXPECT_EQ(service.GetActionClassByName("action 1"), Class1());
  EXPECT_EQ(service.GetActionClassByName("Nothing"), nullptr);
  // For a type registered by class, the class name acts as its type ID, again matched without
  // regard to case.
  EXPECT_EQ(service.GetActionNameByTypeID("tregistryaction1"), "Action 1");
  EXPECT_EQ(service.GetPackageByActionName("Action 1"), "Core");
  EXPECT_EQ(service.GetPackageByActionName("Copy"), "Extra.so");
  EXPECT_EQ(service.GetPackageByActionTypeID("TRegistryAction3"), "Extra.so");

  const std::vector<IBuildActionCategoryPtr> categories = service.GetCategories();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0]->GetName(), "Files");
  ASSERT_EQ(categories[0]->GetActions().size(), 1u);
  const IBuildActionInfoPtr info = categories[0]->GetActions()[0];
  EXPECT_EQ(info->GetActionClassName(), "TRegistryAction1");
  EXPECT_EQ(info->GetKeywords(), "kw1");
  // The info object reports an empty type ID for a type registered by class, even though lookups
  // by type ID accept its class name.
  EXPECT_EQ(info->GetActionTypeID(), "");
  ASSERT_EQ(categories[1]->GetActions().size(), 1u);
  EXPECT_EQ(categories[1]->GetActions()[0]->GetName(), "Copy");
  EXPECT_EQ(TSerializationRegistry::FindClass("test.registry.3"), Class3());
}

TEST(ActionService, CategoriesSortByCaseSensitiveOrdinalAndKeepTheirFirstSpelling)
{
  TCoreActionService service;
  service.RegisterActionClass("a", Class1(), "");
  service.RegisterActionClass("B", Class2(), "");
  service.RegisterActionClass("b", Class3(), "");
  // Ordinal order puts "B" (66) before "a" (97), where an alphabetical sort would reverse them.
  // Matching is looser than sorting: "b" joins the existing "B" category, which therefore holds
  // two actions.
  EXPECT_EQ(CategoryNames(service), (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(service.GetCategories()[0]->GetActions().size(), 2u);
}

TEST(ActionService, TheLaterOfTwoTypesWithOneNameWinsTheNameIndex)
{
  TCoreActionService service;
  service.RegisterActionClass("One", Class1(), "");
  service.RegisterActionClass("Two", Class4(), "");
  // The name index has room for one class per name, so Class4 displaces Class1 there. The
  // categories are unaffected and still list both types.
  EXPECT_EQ(service.GetActionClassByName("Action 1"), Class4());
  EXPECT_EQ(service.GetCategories()[0]->GetActions().size(), 1u);
  EXPECT_EQ(service.GetCategories()[1]->GetActions().size(), 1u);
}

TEST(ActionService, CustomActionsAreIndexedByTheirIdAndNeedASerializeName)
{
  TCoreActionService service;
  service.RegisterCustomAction(Custom("Deploy", "{D1}"));
  // This ID differs from the first only in case, so it counts as a duplicate and is ignored: the
  // name stays "Deploy" and the category keeps one action.
  service.RegisterCustomAction(Custom("Deploy again", "{d1}"));
  EXPECT_EQ(service.GetActionNameByTypeID("{D1}"), "Deploy");
  EXPECT_EQ(service.GetPackageByActionTypeID("{d1}"), "Deploy.pkgx");
  EXPECT_EQ(service.GetImageIndexByClass(Class2()), -1);
  EXPECT_EQ(service.GetCategories()[0]->GetActions().size(), 1u);
  EXPECT_EQ(TSerializationRegistry::FindClass("custom.{D1}"), Class2());

  TCustomActionRegoRec unnamed = Custom("Broken", "{B1}");
  unnamed.SerializeAs.clear();
  // An empty serialize name must raise an exception. If none comes, FAIL ends the test; otherwise
  // the exact text is compared, including the name of the offending action.
  try {
    service.RegisterCustomAction(unnamed);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Action [Broken] had no serialize as value");
  }
}

TEST(ActionService, UnregisteringTouchesOnlyTheTypeItself)
{
  TCoreActionService service;
  // An ordinary type in "Custom" gives that category a member that must survive the removal of
  // {D1}.
  service.RegisterActionClass("Custom", Class1(), "");
  service.RegisterCustomAction(Custom("Deploy", "{D1}"));
  service.RegisterCustomAction(Custom("Deploy", "{D2}", "Other"));

  // Removal is decided by the ID alone. The category passed here does not match the one {D1} was
  // registered under, yet the type still goes.
  service.UnregisterCustomAction("Deploy", "Wrong Category", "{D1}");
  EXPECT_EQ(service.GetActionNameByTypeID("{D1}"), "");
  EXPECT_EQ(service.GetActionNameByTypeID("{D2}"), "Deploy");
  EXPECT_EQ(service.GetActionClassByName("Deploy"), Class2()); // the name index still points at {D2}
  EXPECT_EQ(CategoryNames(service), (std::vector<std::string>{"Custom", "Other"}));
  EXPECT_EQ(service.GetCategories()[0]->GetActions().size(), 1u);

  // An unknown ID is a silent no-op. The next call removes the type that the name index points at,
  // so this time the name disappears too, while the emptied "Other" category stays in the list.
  service.UnregisterCustomAction("Nothing", "Custom", "{none}");
  service.UnregisterCustomAction("Deploy", "Other", "{D2}");
  EXPECT_EQ(service.GetActionClassByName("Deploy"), nullptr);
  EXPECT_EQ(CategoryNames(service), (std::vector<std::string>{"Custom", "Other"}));
  EXPECT_EQ(service.GetCategories()[1]->GetActions().size(), 0u);
  EXPECT_EQ(service.GetActionNameByTypeID("TRegistryAction1"), "Action 1");
}

TEST(ActionService, AFreedImageSlotIsReusedOnceAndGivenUpForAWrongSize)
{
  TCoreActionService service;
  // Both registrations share this one bitmap object, yet they receive separate slots, 15 and 16.
  // Slots belong to types, not to pictures.
  const auto icon = std::make_shared<const TActionBitmap>(Bitmap(16, 16, 0xFF0000));
  service.RegisterCustomAction(Custom("First", "{1}", "Custom", icon));
  service.RegisterCustomAction(Custom("Second", "{2}", "Custom", icon));
  EXPECT_EQ(service.GetImageIndexByTypeID("{1}"), 15);
  EXPECT_EQ(service.GetImageIndexByTypeID("{2}"), 16);

  // Removing "First" frees slot 15, and "Third" overwrites it with its own pixels. The count
  // therefore stays at 17, the 15 standard images plus two.
  service.UnregisterCustomAction("First", "Custom", "{1}");
  service.RegisterCustomAction(
    Custom("Third", "{3}", "Custom", std::make_shared<const TActionBitmap>(Bitmap(16, 16, 0x00FF00))));
  EXPECT_EQ(service.GetImageIndexByTypeID("{3}"), 15);
  EXPECT_EQ(service.GetImageList().Get(15).Pixels[0], 0x00FF00u);
  EXPECT_EQ(service.GetImageList().Count(), 17);

  // Slot 16 is now free, but a 20 by 20 picture cannot fill it, so "Big" ends without an image.
  // The slot is used up by the attempt: "Fifth" has a fitting icon and is still appended at 17
  // instead of landing in 16.
  service.UnregisterCustomAction("Second", "Custom", "{2}");
  service.RegisterCustomAction(
    Custom("Big", "{4}", "Custom", std::make_shared<const TActionBitmap>(Bitmap(20, 20, 0))));
  EXPECT_EQ(service.GetImageIndexByTypeID("{4}"), -1);
  service.RegisterCustomAction(Custom("Fifth", "{5}", "Custom", icon));
  EXPECT_EQ(service.GetImageIndexByTypeID("{5}"), 17);
}

TEST(ActionService, NotifiersSeeEveryChangeBracketed)
{
  TCoreActionService service;
  service.RegisterActionClass("Files", Class1(), "");
  const auto notifier = std::make_shared<TRecordingNotifier>();
  // Passing true replays the types already registered, which is why "+Action 1" is recorded in its
  // own change bracket before anything new happens.
  service.AddNotifier(notifier, true);
  // An update encloses the changes without merging them: both the addition and the removal keep
  // their own BeginChange and EndChange pair inside it.
  service.BeginUpdate();
  service.RegisterCustomAction(Custom("Deploy", "{D1}"));
  service.UnregisterCustomAction("Deploy", "Custom", "{D1}");
  service.EndUpdate();
  service.RemoveNotifier(notifier);
  // Happens after the notifier was removed, so no "+Copy" may appear in the recorded list.
  service.RegisterActionClass("Files", Class3(), "");
  EXPECT_EQ(notifier->Calls,
            (std::vector<std::string>{"BeginChange", "+Action 1", "EndChange", "BeginUpdate", "BeginChange", "+Deploy",
                                      "EndChange", "BeginChange", "-{D1}", "EndChange", "EndUpdate"}));
}

TEST(ActionService, PropertyPagesBelongToTheExactClass)
{
  TCoreActionService service;
  service.RegisterPropertyPages(Class1(), {"TGeneralPage"});
  // A second call for the same class appends to its pages and keeps the order of registration.
  service.RegisterPropertyPages(Class1(), {"TOutputPage"});
  // The leftover entry proves that the output list is replaced, not extended. It is also emptied
  // when the lookup fails, as the query for the parent class TZBAction shows.
  TPropertyPageClasses pages{"stale"};
  EXPECT_TRUE(service.GetPropertyPages(Class1(), pages));
  EXPECT_EQ(pages, (TPropertyPageClasses{"TGeneralPage", "TOutputPage"}));
  EXPECT_FALSE(service.GetPropertyPages(&TZBAction::ClassMeta(), pages));
  EXPECT_TRUE(pages.empty());
}

// The registry's container registration, made once per process.
void RegisterActionServiceOnce()
{
  Testing::RegisterUnlessRegistered<ICoreActionService>(&TCoreActionService::RegisterTypes);
}

TEST(ActionService, TheContainerHoldsOneRegistryThatActionsConsult)
{
  RegisterActionServiceOnce();
  TCoreActionService::Shutdown(); // a new, empty registry, whatever ran before
  // Has to come after the Shutdown above, since a registration lives in the registry that is
  // current when it is made.
  TCommentAction::RegisterAction();
  EXPECT_EQ(ActionService(), ActionService());
  EXPECT_EQ(ActionServiceInternal()->GetActionNameByTypeID("TCommentAction"), "Comment");
  EXPECT_TRUE(CustomActionRegister());
  const auto comment = std::make_shared<TCommentAction>();
  EXPECT_EQ(comment->GetActionPackage(), "Core");
  // Index 0 is dependable only because the registry was just renewed and holds a single action.
  const IBuildActionCategoryPtr misc = Supports<ICoreActionServiceEx>(ActionService())->GetCategories()[0];
  EXPECT_EQ(misc->GetName(), "Misc");
  TCoreActionService::Shutdown();
  EXPECT_NE(ActionService(), nullptr); // a new, empty registry
  EXPECT_EQ(ActionServiceInternal()->GetActionNameByTypeID("TCommentAction"), "");
  TCoreActionService::Shutdown();
}

// Image indexes by class are remembered; a registration change must show at
// once, also to a thread that asked the container's registry before and while
// an older registry is still held elsewhere.
TEST(ActionService, ActionsFindTheirImageInTheRegistryOfTheMoment)
{
  RegisterActionServiceOnce();
  TCoreActionService::Shutdown();
  const auto icon = std::make_shared<const TActionBitmap>(Bitmap(16, 16, 0xFF0000));
  // Creates a new action on every call, so an index kept inside an earlier instance cannot hide a
  // stale answer.
  const auto imageOfANewAction = [] { return std::make_shared<TRegistryAction<2>>()->GetImageIndex(); };
  // Asking before anything is registered gives the lookup a chance to remember -1 for this class;
  // the registration that follows must override it.
  EXPECT_EQ(imageOfANewAction(), -1);
  // The custom ID equals the class name, which lets a lookup by class find this record and its
  // picture. The bitmap comes with the record, so it gets a slot even outside IDE mode.
  CustomActionRegister()->RegisterCustomAction(Custom("Deploy", "TRegistryAction2", "Custom", icon));
  EXPECT_EQ(imageOfANewAction(), 15);

  // Holding this pointer keeps the old registry, with its image at 15, alive across the Shutdown.
  // A lookup still tied to it would answer 15 where the new, empty registry must give -1.
  const ICoreActionServicePtr older = ActionService();
  TCoreActionService::Shutdown();
  EXPECT_EQ(imageOfANewAction(), -1);
  CustomActionRegister()->RegisterCustomAction(Custom("Deploy", "TRegistryAction2", "Custom", icon));
  EXPECT_EQ(imageOfANewAction(), 15);
  CustomActionRegister()->UnregisterCustomAction("Deploy", "Custom", "TRegistryAction2");
  EXPECT_EQ(imageOfANewAction(), -1);
  TCoreActionService::Shutdown();
}

TEST(ActionService, TheDataActionsJoinTheirCategoriesUnderTheirNames)
{
  RegisterActionServiceOnce();
  RegisterVariableActions();
  RegisterPropertySetActions();
  RegisterFileSetActions();
  RegisterListActions();
  // Each row is checked in two directions: the class name, used as type ID, must yield the display
  // name from the service, and the serialize name must lead back to the class in the serialization
  // registry.
  const struct
  {
    const char* ClassName;
    const char* Name;
    const char* SerializeName;
  } cases[] = {
    {"TSetVariableAction", "Set Variable", "action.variable.set"},
    {"TZBDefineVariableAction", "Define Variable (Deprecated)", "action.variable.define"},
    {"TZBPropertySetLoadFromZBDAction", "PropertySet load from proj info", "action.propertyset.loadfromzbd"},
    {"TZBPropertySetToVariableAction", "PropertySet to Variable", "action.propertyset.tovariable"},
    {"TZBFileSetDeleteAction", "FileSet Delete Files", "action.fileset.deletefiles"},
    {"TZBListContainsAction", "Stack/Queue Contains", "action.stack-queue.contains"},
    {"TStackQueueIteratorAction", "Stack/Queue Iterator", "action.stack-queue.iterator"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActionServiceInternal()->GetActionNameByTypeID(c.ClassName), c.Name);
    const TClassMeta* meta = TSerializationRegistry::FindClass(c.SerializeName);
    // Fatal, because the next line dereferences the result.
    ASSERT_NE(meta, nullptr) << c.SerializeName;
    EXPECT_EQ(meta->Name(), c.ClassName);
  }
  std::vector<std::string> categories;
  for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories())
    categories.push_back(category->GetName());
  // Tests for membership instead of comparing the whole list, so further categories do not disturb
  // it.
  for (const char* name : {"Variables", "Property Sets", "File Sets", "Stacks & Queues"})
    EXPECT_NE(std::find(categories.begin(), categories.end(), name), categories.end()) << name;
  TCoreActionService::Shutdown();
}

TEST(ActionService, LoopsDecisionsAndGroupsAreFlowControlActions)
{
  RegisterActionServiceOnce();
  Testing::RegisterVariableTypes(); // a group makes its local namespace
  TGroupAction::RegisterAction();
  TWhileAction::RegisterAction();
  TExitLoopAction::RegisterAction();
  RegisterIfThenActions();
  RegisterSwitchCaseActions();
  TZBForLoop::RegisterAction();
  // Adds the action type to the checks, read from a created instance. The type is not unique per
  // class: TZBIfPrevFailedAction reports atIfThenAction just as TZBIfThenAction does.
  const struct
  {
    const char* ClassName;
    const char* Name;
    const char* SerializeName;
    TZBActionType Type;
  } cases[] = {
    {"TGroupAction", "Action Group", "action.group", TZBActionType::atStandardAction},
    {"TWhileAction", "While Loop", "action.while", TZBActionType::atStandardAction},
    {"TExitLoopAction", "Exit Loop", "action.loop.exit", TZBActionType::atExitLoop},
    {"TZBIfThenAction", "If .. Then", "action.ifthen", TZBActionType::atIfThenAction},
    {"TZBElseAction", "Else", "action.else", TZBActionType::atElseAction},
    {"TZBIfPrevFailedAction", "If Prev Action Failed", "action.if.prevfailed", TZBActionType::atIfThenAction},
    {"TZBSwitchAction", "Switch", "action.switch", TZBActionType::atSwitchAction},
    {"TZBCaseAction", "Case", "action.case", TZBActionType::atCaseAction},
    {"TZBForLoop", "For Loop", "action.forloop", TZBActionType::atIteratorAction},
  };
  // The lambda runs at once and yields the matching category, or a null pointer if there is none,
  // which the assertion below catches before it is dereferenced.
  const IBuildActionCategoryPtr flow = [] {
    for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories())
      if (category->GetName() == "Flow Control")
        return category;
    return IBuildActionCategoryPtr();
  }();
  ASSERT_TRUE(flow);
  std::vector<std::string> inFlow;
  for (const IBuildActionInfoPtr& info : flow->GetActions())
    inFlow.push_back(info->GetActionClassName());
  for (const auto& c : cases) {
    // Adds the class name to any failure inside the loop, since the expectations themselves do not
    // say which row they belong to.
    SCOPED_TRACE(c.ClassName);
    EXPECT_NE(std::find(inFlow.begin(), inFlow.end(), c.ClassName), inFlow.end());
    EXPECT_EQ(ActionServiceInternal()->GetActionNameByTypeID(c.ClassName), c.Name);
    const TClassMeta* meta = TSerializationRegistry::FindClass(c.SerializeName);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->Name(), c.ClassName);
    const auto action = std::dynamic_pointer_cast<IZBAction>(meta->Create());
    EXPECT_EQ(action->GetActionType(), c.Type);
  }
  TCoreActionService::Shutdown();
}

// Switches the process into IDE mode: keep it last.
TEST(ActionService, InTheIdeOnlyIconSizedPicturesAreAdded)
{
  SetIsIDE();
  TActionImageResources::Register("HREGISTRY2", Bitmap(16, 16, 2));
  TActionImageResources::Register("HWIDE", Bitmap(32, 16, 3));
  TCoreActionService service;
  // The resource name is found although its case differs from the registered one, and the picture
  // takes the first slot after the standard images. A 32 by 16 picture and a name that was never
  // registered both end at -1 without an error.
  service.RegisterActionClass("Files", Class2(), "hregistry2");
  service.RegisterActionClass("Files", Class3(), "HWIDE");
  service.RegisterActionClass("Files", Class4(), "HMISSING");
  EXPECT_EQ(service.GetImageIndexByClass(Class2()), 15);
  EXPECT_EQ(service.GetImageIndexByClassName("TRegistryAction3"), -1);
  EXPECT_EQ(service.GetImageIndexByClass(Class4()), -1);
}

} // namespace
