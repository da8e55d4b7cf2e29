#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Kavlo.Core.Picture.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The small pictures of action types: the 16 by 16 image list of the type
// registry, and the engine's image resources by name (TActionBitmap, the
// picture itself, is in Core/Kavlo.Core.Picture.h).
namespace Kavlo {

// A list of 16 by 16 pictures addressed by index.
class KAVLO_API TActionImageList
{
public:
  static constexpr int ImageWidth = 16;
  static constexpr int ImageHeight = 16;

  // The number of pictures. Never raises.
  int Count() const { return static_cast<int>(FImages.size()); }
  // Appends the picture and returns its index; a picture narrower than the
  // list is widened with transparent pixels first.
  int Add(const TActionBitmap& bitmap);
  // Replace and read the picture at index; std::out_of_range outside the list.
  void Replace(int index, const TActionBitmap& bitmap);
  const TActionBitmap& Get(int index) const;

private:
  std::vector<TActionBitmap> FImages;
};

// The engine's named picture resources: the standard images of the registry,
// the images of action types and of the engine's option pages. Hosts and
// packages may add their own.
class KAVLO_API TActionImageResources
{
public:
  TActionImageResources() = delete;

  // Adds or replaces the picture of that name; thread-safe.
  static void Register(const std::string& name, TActionBitmap bitmap);
  // Empty when no resource has that name (names compare without regard to case).
  static TActionBitmapPtr Find(const std::string& name);
};

// Image indexes of action types.
class KAVLO_API ICoreActionImageManager : public virtual IInterface
{
public:
  // The image of a type by type ID, class or class name; -1 when unknown.
  // None raises.
  virtual int GetImageIndexByTypeID(const std::string& typeID) = 0;
  // -1 for a class the registry indexes under a type ID, or does not know.
  virtual int GetImageIndexByClass(TZBActionClass actionClass) = 0;
  virtual int GetImageIndexByClassName(const std::string& text) = 0;
  // Gives the action the image of its class.
  virtual void AssignImageIndex(const IZBActionPtr& action) = 0;
  virtual TActionImageList& GetImageList() = 0;
};

using ICoreActionImageManagerPtr = std::shared_ptr<ICoreActionImageManager>;

// The registry's image manager; empty when the registry has none. Raises
// Exception when no registry is registered.
KAVLO_API ICoreActionImageManagerPtr ActionImageManager();
// The same, or nothing when no registry is registered (an action made
// before start-up, or in a tool without types).
KAVLO_API ICoreActionImageManagerPtr FindActionImageManager();

} // namespace Kavlo
