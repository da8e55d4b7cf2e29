#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Encoding.h"

#include <mutex>

namespace Kavlo {

namespace {
[[maybe_unused]] const TClassMeta& Declared = TSerializableObject::ClassMeta();
} // namespace

TSerializableObject::TSerializableObject() : FId(Platform::NewGUIDString()) {}

const TClassMeta& TSerializableObject::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TSerializableObject>("TSerializableObject", nullptr).Register();
  return meta;
}

void TSerializableObject::CreateEx(const ISerializablePtr& /*parentObject*/, const std::string& originalClass)
{
  FOriginalClass = originalClass;
}

void TSerializableObject::GetChildren(const TSerializeChildProc& /*proc*/) {}

void TSerializableObject::AddChildObject(const ISerializablePtr& /*child*/) {}

TSerializableObject* TSerializableObject::GetImplementation()
{
  return this;
}

ISerializablePtr TSerializableObject::GetRootObject()
{
  return FRootObject.Data();
}

void TSerializableObject::SetRootObject(const ISerializablePtr& root)
{
  FRootObject = root ? TWeakReference<ISerializable>(root) : TWeakReference<ISerializable>();
}

std::string TSerializableObject::GetObjectID()
{
  return FId;
}

void TSerializableObject::SetObjectID(const std::string& id)
{
  FId = id;
}

void TSerializableObject::SetObjectStates(TObjectStates states)
{
  FObjectStates = states;
}

TObjectStates TSerializableObject::GetObjectStates()
{
  return FObjectStates;
}

void TSerializableObject::Loaded() {}

void TSerializableObject::ResetID()
{
  FId = Platform::NewGUIDString();
  GetChildren([](const ISerializablePtr& child) { child->ResetID(); });
}

void TSerializableObject::RestoreID()
{
  GetChildren([](const ISerializablePtr& child) { child->RestoreID(); });
}

void TSerializableObject::ResetAllIDs()
{
  FId = Platform::NewGUIDString();
  GetChildren([](const ISerializablePtr& child) { child->ResetAllIDs(); });
}

std::string TSerializableObject::GetRenamedProperty(const std::string& name)
{
  return name;
}

namespace {

struct TFileEncodingSetting
{
  std::mutex Lock;
  std::string Name = "UTF-16";
};

TFileEncodingSetting& FileEncodingSetting()
{
  static TFileEncodingSetting setting;
  return setting;
}

} // namespace

std::string FileEncoding()
{
  TFileEncodingSetting& setting = FileEncodingSetting();
  std::lock_guard lock(setting.Lock);
  return setting.Name;
}

void SetFileEncoding(const std::string& encoding)
{
  TFileEncodingSetting& setting = FileEncodingSetting();
  std::lock_guard lock(setting.Lock);
  setting.Name = encoding;
}

const Platform::TEncoding* GetDefaultFileEncoding()
{
  return FileEncoding() == "UTF-8" ? Platform::TEncoding::UTF8() : Platform::TEncoding::Unicode();
}

} // namespace Kavlo
