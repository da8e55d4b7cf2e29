/*
 * Serves the small pictures of action types from two places: an index-addressed list and a
 * name-keyed resource table. The table is filled on first use with plain coloured squares and then
 * with the built-in pictures, and its mutex guards later lookups and registrations. The list has
 * no lock of its own. The manager lookups go through the action service, and the forgiving one
 * caches its answer per thread.
 */
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"

#include "Core/Actions/Kavlo.Core.Actions.BuiltInImages.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <map>
#include <mutex>
#include <utility>

namespace Kavlo {

namespace {

// A standard picture: a filled square with a darker frame.
TActionBitmap StandardImage(std::uint32_t colour)
{
  TActionBitmap bitmap{TActionImageList::ImageWidth, TActionImageList::ImageHeight, {}};
  // Clearing the lowest bit of each channel before the shift keeps it from spilling into the
  // channel below. 0x2060C0 gives the opaque half-bright frame 0xFF103060.
  const std::uint32_t frame = 0xFF000000 | ((colour & 0xFEFEFE) >> 1);
  for (int y = 0; y < bitmap.Height; ++y)
    for (int x = 0; x < bitmap.Width; ++x) {
      const bool edge = x == 0 || y == 0 || x == bitmap.Width - 1 || y == bitmap.Height - 1;
      bitmap.Pixels.push_back(edge ? frame : (0xFF000000 | colour));
    }
  return bitmap;
}

struct TResources
{
  std::mutex Lock;
  std::map<std::string, TActionBitmapPtr, Platform::TNameLess> Images;

  TResources()
  {
    static constexpr std::uint32_t colours[] = {0x2060C0, 0x4080E0, 0x20A0F0, 0x20A040, 0xD02020,
                                                0xE08020, 0xA0A0A0, 0x606060, 0xC00000, 0xE0A0A0,
                                                0xFFD000, 0xF0C000, 0x404040, 0x808080, 0x8040C0};
    const std::vector<std::string>& names = TCoreActionService::StandardImageNames();
    for (std::size_t i = 0; i < names.size(); ++i)
      Images[names[i]] = std::make_shared<const TActionBitmap>(StandardImage(colours[i % std::size(colours)]));
    // Runs after the squares, so a built-in picture replaces the square of the same name.
    for (auto& [name, bitmap] : BuiltInPictures())
      Images[name] = std::make_shared<const TActionBitmap>(std::move(bitmap));
  }
};

TResources& Resources()
{
  static TResources resources;
  return resources;
}

} // namespace

// Pads on the right only: a row of 10 pixels gets 6 zero pixels. Height is left alone, and Pixels
// must hold Width times Height entries.
int TActionImageList::Add(const TActionBitmap& bitmap)
{
  TActionBitmap image = bitmap;
  if (image.Width < ImageWidth) {
    std::vector<std::uint32_t> widened;
    for (int y = 0; y < image.Height; ++y) {
      const auto row = image.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.Width;
      widened.insert(widened.end(), row, row + image.Width);
      widened.insert(widened.end(), static_cast<std::size_t>(ImageWidth - image.Width), 0u);
    }
    image.Pixels = std::move(widened);
    image.Width = ImageWidth;
  }
  FImages.push_back(std::move(image));
  return Count() - 1;
}

void TActionImageList::Replace(int index, const TActionBitmap& bitmap)
{
  // A negative index becomes a huge unsigned value, so at() rejects it too. Unlike Add, nothing is
  // widened here.
  FImages.at(static_cast<std::size_t>(index)) = bitmap;
}

const TActionBitmap& TActionImageList::Get(int index) const
{
  return FImages.at(static_cast<std::size_t>(index));
}

void TActionImageResources::Register(const std::string& name, TActionBitmap bitmap)
{
  TResources& resources = Resources();
  std::lock_guard lock(resources.Lock);
  // Swaps in a new shared picture, so callers still holding the old one keep a valid object.
  resources.Images[name] = std::make_shared<const TActionBitmap>(std::move(bitmap));
}

TActionBitmapPtr TActionImageResources::Find(const std::string& name)
{
  TResources& resources = Resources();
  std::lock_guard lock(resources.Lock);
  const auto found = resources.Images.find(name);
  return found == resources.Images.end() ? nullptr : found->second;
}

ICoreActionImageManagerPtr ActionImageManager()
{
  return Supports<ICoreActionImageManager>(ActionService());
}

ICoreActionImageManagerPtr FindActionImageManager()
{
  // Each action asks once; the answer holds while the service container
  // stays as it was, so each thread remembers the last one it found.
  struct TFound
  {
    std::uint64_t ChangeCount = 0;
    bool Known = false;
    bool Absent = false;
    std::weak_ptr<ICoreActionImageManager> Manager;
  };
  thread_local TFound last;
  // Read before the lookup, so a container change during the lookup makes the remembered answer
  // stale on the next call.
  const std::uint64_t changeCount = TCoreIoC::ChangeCount();
  if (last.Known && last.ChangeCount == changeCount) {
    if (last.Absent)
      return nullptr;
    // The weak pointer keeps this cache from prolonging the manager's life; once it has expired,
    // the lookup below runs again.
    if (ICoreActionImageManagerPtr manager = last.Manager.lock())
      return manager;
  }
  ICoreActionImageManagerPtr manager;
  try {
    manager = ActionImageManager();
  } catch (const EIoCResolutionException&) {
  }
  last = {changeCount, true, !manager, manager};
  return manager;
}

} // namespace Kavlo
