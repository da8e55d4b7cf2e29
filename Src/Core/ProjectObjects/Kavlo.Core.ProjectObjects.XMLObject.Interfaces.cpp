/*
 * Keeps the kinds of XML objects by type name and collects the XML documents among the designer's
 * project objects. RegisterXMLObjectServices puts a type registry and a design service into the
 * service container, and the static classes at the end merely forward to what the container
 * resolves. RegisterXMLObjectTypes goes through such a forwarder, so it has to run after
 * RegisterXMLObjectServices. The registry's entries are shared state behind one lock; the lists
 * handed out are copies that later registrations do not change.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.XMLObject.Interfaces.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

using Platform::SameName;

namespace {

// What GetClassList attaches to each type name: the class serving it.
class TXMLClassEntry : public IInterface
{
public:
  // A string list holds its objects as shared interface pointers, so the plain metadata pointer
  // needs this wrapper. The metadata itself is not owned.
  explicit TXMLClassEntry(const TClassMeta* cls) : Class(cls) {}
  const TClassMeta* const Class;
};

} // namespace

const TClassMeta& TZBXMLObject::ClassMeta()
{
  // The static runs the builder once, on the first call, and the parent's metadata is made before
  // it as an argument.
  static const TClassMeta& meta = TClassBuilder<TZBXMLObject>("TZBXMLObject", &TSerializableObject::ClassMeta())
                                    .SerializeAs("xmldoc")
                                    .Property("Name", &TZBXMLObject::GetName, &TZBXMLObject::SetName)
                                    .Register();
  return meta;
}

IZBXMLObjectPtr TZBXMLObjectList::GetXMLObject(int index)
{
  if (index < 0 || index >= GetCount())
    return nullptr;
  return FXMLObjectList[static_cast<std::size_t>(index)];
}

IZBXMLObjectPtr TZBXMLObjectList::FindXMLObjectByName(const std::string& name)
{
  const auto found = std::ranges::find_if(
    FXMLObjectList, [&](const IZBXMLObjectPtr& object) { return SameName(object->Get_Name(), name); });
  return found == FXMLObjectList.end() ? nullptr : *found;
}

void TZBXMLObjectTypeRegistry::RegisterXMLObjectClass(const TXMLObjectClass& AClass)
{
  std::lock_guard lock(FLock);
  // The search and the insertion share one lock, so two threads cannot both add the same name.
  if (std::ranges::none_of(FClasses,
                           [&](const TXMLObjectClass& entry) { return SameName(entry.TypeName, AClass.TypeName); }))
    FClasses.push_back(AClass);
}

void TZBXMLObjectTypeRegistry::GetClassList(Platform::TStringList& AList)
{
  std::lock_guard lock(FLock);
  AList.Clear();
  for (const TXMLObjectClass& entry : FClasses)
    AList.AddObject(entry.TypeName, std::make_shared<TXMLClassEntry>(entry.Meta));
}

const TClassMeta* TZBXMLObjectTypeRegistry::GetClass(const std::string& AName)
{
  std::lock_guard lock(FLock);
  const auto found =
    std::ranges::find_if(FClasses, [&](const TXMLObjectClass& entry) { return SameName(entry.TypeName, AName); });
  return found == FClasses.end() ? nullptr : found->Meta;
}

IZBXMLObjectListPtr TZBXMLObjectDesignServices::GetXMLObjectList(const std::string& ATypes)
{
  const auto result = std::make_shared<TZBXMLObjectList>();
  const IProjectObjectDesignServicePtr design = ZBProjectObjectDesignServices();
  // Without a designer the caller still gets a list, an empty one, and can loop over it without a
  // null check.
  if (!design)
    return result;
  const IProjectObjectListPtr objects = design->GetObjectList(XMLObjectCategory);
  if (objects->Get_Count() == 0)
    return result;
  Platform::TStringList types;
  // "BaseXMLObject,Other" gives two entries to match against; an empty text gives none, and a
  // count of 0 lets every object through below.
  types.SetCommaText(ATypes);
  for (int index = 0; index < objects->Get_Count(); ++index) {
    const IZBXMLObjectPtr object = InterfaceCast<IZBXMLObject>(objects->ProjectObjects(index));
    if (types.Count() == 0 || types.IndexOf(object->TypeName()) >= 0)
      result->AddXMLObject(object);
  }
  return result;
}

void TXMLObjectTypeRegistry::RegisterXMLObjectClass(const TXMLObjectClass& AClass)
{
  TCoreIoC::Resolve<IZBXMLObjectTypeRegistry>()->RegisterXMLObjectClass(AClass);
}

void TXMLObjectTypeRegistry::GetClassList(Platform::TStringList& AList)
{
  TCoreIoC::Resolve<IZBXMLObjectTypeRegistry>()->GetClassList(AList);
}

const TClassMeta* TXMLObjectTypeRegistry::GetClass(const std::string& AName)
{
  return TCoreIoC::Resolve<IZBXMLObjectTypeRegistry>()->GetClass(AName);
}

IZBXMLObjectListPtr TXMLObjectDesignService::GetXMLObjectList(const std::string& ATypes)
{
  return TCoreIoC::Resolve<IZBXMLObjectDesignServices>()->GetXMLObjectList(ATypes);
}

void RegisterXMLObjectServices()
{
  // The registry has to be a singleton: its classes live in the object, so a fresh one for each
  // Resolve would know none of them.
  TCoreIoCRegister::RegisterType<IZBXMLObjectTypeRegistry, TZBXMLObjectTypeRegistry>(true);
  TCoreIoCRegister::RegisterType<IZBXMLObjectDesignServices, TZBXMLObjectDesignServices>(true);
  TSerializationRegistry::RegisterClass<TZBXMLObject>();
}

void RegisterXMLObjectTypes()
{
  // The name registered is "BaseXMLObject", so GetClass does not find this class under
  // "TZBXMLObject" or "xmldoc".
  TXMLObjectTypeRegistry::RegisterXMLObjectClass(XMLObjectClassOf<TZBXMLObject>());
}

} // namespace Kavlo
