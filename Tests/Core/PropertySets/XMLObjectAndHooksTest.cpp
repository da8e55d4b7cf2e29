/*
 * Tests XML objects as project objects and the hooks through which a design-time host plugs into
 * the core. The XML object tests create objects from their class metadata, register classes by
 * type name, and list a project's objects through the design service. The hook tests first call
 * the functions with no host set and expect harmless defaults, then install small lambdas and
 * check that calls reach them. Type registry, design services and hooks are process-wide, so tests
 * register their types first and take installed hooks out again.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.WizardService.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.ZoomEdit.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.XMLObject.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "PropertySetTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using PropertySetTest::TVariablesOwner;

namespace {

// Another kind of XML object, answering a type name of its own.
class TReportXMLObject : public TZBXMLObject
{
public:
  // The local static makes registration run once, on first use, and names TZBXMLObject as the
  // parent class.
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TReportXMLObject>("TReportXMLObject", &TZBXMLObject::ClassMeta()).Register();
    return meta;
  }
  // The static name is there for registration without an instance, the virtual one for asking an
  // object. Both must agree, or filtering by type name would miss objects of this class.
  static std::string ClassTypeName() { return "ReportXMLObject"; }
  std::string GetTypeName() override { return ClassTypeName(); }
};

// Runs the registrations once per process, whichever test comes first, so a test can also be run
// alone.
void RegisterXMLObjects()
{
  static const bool registered = [] {
    ProjectTest::RegisterProjectTypes();
    RegisterXMLObjectServices();
    RegisterXMLObjectTypes();
    return true;
  }();
  (void)registered;
}

// Creates the object through its metadata instead of a constructor. The class must implement
// IZBXMLObject, as the result of the cast is used unchecked.
IZBXMLObjectPtr NewXMLObject(const TClassMeta& meta, const std::string& name)
{
  const auto object = InterfaceCast<IZBXMLObject>(meta.Create());
  object->SetName(name);
  return object;
}

} // namespace

TEST(XMLObjectTest, NewObjectHasOnlyItsNameStored)
{
  RegisterXMLObjects();
  const IZBXMLObjectPtr object = NewXMLObject(TZBXMLObject::ClassMeta(), "Doc");
  EXPECT_EQ(object->Get_Category(), "XMLObject");
  EXPECT_EQ(object->TypeName(), "BaseXMLObject");
  EXPECT_EQ(object->GetXMLObject(), nullptr);
  EXPECT_EQ(object->GetSourceFile(), "");
  // Document and source file are set before the stored properties are listed, so their absence is
  // not due to them being empty.
  object->SetXMLObject(NewXMLDocument());
  object->SetSourceFile("/tmp/doc.xml");
  std::vector<std::string> stored;
  for (const TPropertyMeta* property :
       GetObjectTypeInfo(*InterfaceCast<ISerializable>(object)->GetImplementation()).props)
    stored.push_back(property->Name);
  EXPECT_EQ(stored, std::vector<std::string>{"Name"});
  // The class is also found under XMLDOC, a name different from its type name.
  EXPECT_EQ(TSerializationRegistry::FindClass("XMLDOC"), &TZBXMLObject::ClassMeta());
}

TEST(XMLObjectTest, TypeRegistryKeepsOneClassPerTypeName)
{
  RegisterXMLObjects();
  TXMLObjectTypeRegistry::RegisterXMLObjectClass(XMLObjectClassOf<TZBXMLObject>());
  // The name is already taken in another case, so this registration changes nothing: the first
  // class keeps it. The repeated registration above adds no second entry either.
  TXMLObjectTypeRegistry::RegisterXMLObjectClass({&TReportXMLObject::ClassMeta(), "BASEXMLOBJECT"});
  TXMLObjectTypeRegistry::RegisterXMLObjectClass(XMLObjectClassOf<TReportXMLObject>());
  EXPECT_EQ(TXMLObjectTypeRegistry::GetClass("basexmlobject"), &TZBXMLObject::ClassMeta());
  EXPECT_EQ(TXMLObjectTypeRegistry::GetClass("ReportXMLObject"), &TReportXMLObject::ClassMeta());
  EXPECT_EQ(TXMLObjectTypeRegistry::GetClass("Other"), nullptr);
  Platform::TStringList classes;
  TXMLObjectTypeRegistry::GetClassList(classes);
  EXPECT_EQ(classes.CommaText(), "BaseXMLObject,ReportXMLObject");
}

TEST(XMLObjectTest, DesignListFiltersByTypeName)
{
  RegisterXMLObjects();
  SetZBProjectObjectDesignServices(nullptr);
  const IZBXMLObjectListPtr none = TXMLObjectDesignService::GetXMLObjectList("");
  // Without design services the caller still gets a list, only an empty one, and need not test for
  // null.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetCount(), 0);

  const IZBProjectPtr project = TCoreIoC::Resolve<IZBProject>();
  const IZBXMLObjectPtr base = NewXMLObject(TZBXMLObject::ClassMeta(), "Base");
  const IZBXMLObjectPtr report = NewXMLObject(TReportXMLObject::ClassMeta(), "Report");
  project->GetProjectObjectService()->RegisterObject(base);
  project->GetProjectObjectService()->RegisterObject(report);
  SetZBProjectObjectDesignServices(std::make_shared<TZBProjectObjectDesignServiceImpl>(project));

  // An empty filter lets both objects through; otherwise it is a comma-separated list of type
  // names, compared without regard to case.
  EXPECT_EQ(TXMLObjectDesignService::GetXMLObjectList("")->GetCount(), 2);
  const IZBXMLObjectListPtr bases = TXMLObjectDesignService::GetXMLObjectList("basexmlobject");
  ASSERT_EQ(bases->GetCount(), 1);
  EXPECT_EQ(bases->GetXMLObject(0), base);
  // An index past the end gives null instead of an exception.
  EXPECT_EQ(bases->GetXMLObject(1), nullptr);
  const IZBXMLObjectListPtr both = TXMLObjectDesignService::GetXMLObjectList("ReportXMLObject,BaseXMLObject");
  EXPECT_EQ(both->FindXMLObjectByName("REPORT"), report);
  EXPECT_EQ(both->FindXMLObjectByName("Missing"), nullptr);
  // The services hold the project of this test, so they are removed before other tests run.
  SetZBProjectObjectDesignServices(nullptr);
}

TEST(DesignHooksTest, WithoutAHostTheHooksAnswerTheirDefaults)
{
  // Clears what an earlier test may have left, as the defaults only show without a host.
  SetEditTextFieldFunc(nullptr);
  SetWizardService(nullptr);
  std::string text = "unchanged";
  EXPECT_FALSE(EditTextField(nullptr, text, true, false, nullptr, 3));
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(TCoreWizardService::GetActionsOfType(nullptr).empty());
  EXPECT_FALSE(TCoreWizardService::InsertActionsInCurrentList({}, 0));
  EXPECT_EQ(TCoreWizardService::GetActionClass("Any"), nullptr);
  EXPECT_NO_THROW(ShowActionProperties("page"));

  // The lambda builds its result from the arguments, which proves they arrive: "unchanged", then
  // "%" for usePerc, then the cursor 3.
  SetEditTextFieldFunc([](IInterface*, std::string& value, bool usePerc, bool, const IStringExpandPtr&, int cursor) {
    value += usePerc ? "%" : "";
    value += std::to_string(cursor);
    return true;
  });
  EXPECT_TRUE(EditTextField(nullptr, text, true, false, nullptr, 3));
  EXPECT_EQ(text, "unchanged%3");
  SetEditTextFieldFunc(nullptr);

  std::string shown;
  SetZBShowActionPropertiesMethod([&](const std::string& page) { shown = page; });
  ShowActionProperties("Copy Files");
  EXPECT_EQ(shown, "Copy Files");
  // The lambda refers to the local variable shown and must be gone before that variable is.
  SetZBShowActionPropertiesMethod(nullptr);
}

TEST(DesignHooksTest, VariableNameTakesAKnownNameOrTheFirst)
{
  TVariablesOwner owner;
  EXPECT_EQ(VariableNameValue(owner, "Anything"), "");
  owner.Names = {"Alpha", "Beta"};
  EXPECT_EQ(VariableNameValues(owner), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(VariableNameValue(owner, "Beta"), "Beta");
  // An unknown name falls back to the first one, and with no names at all the result is empty.
  EXPECT_EQ(VariableNameValue(owner, "Gamma"), "Alpha");
  // A match returns the text as it was passed in, not in the spelling of the list.
  EXPECT_EQ(VariableNameValue(owner, "beta"), "beta") << "names compare without regard to case";
  // An object that offers no variables gives an empty list.
  TReportXMLObject notAnExpander;
  EXPECT_TRUE(VariableNameValues(notAnExpander).empty());
}
