// The options of the example's module package: an option class kept per
// user, and the page a host's options dialog shows it in, made by the class
// name the option class registered.
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.Pages.h"

#include <memory>
#include <string>

namespace {

using namespace Kavlo;

// The options "Host example\Stamp", in the user's section
// "HostExampleStamp": the greeting the Stamp action's stamp begins with.
class TStampOptions : public TZBOptionsObjectOf<TStampOptions>
{
public:
  TStampOptions() { SetOptionType(TZBOptionType::ktUser); }

  static std::string GetName() { return "Stamp"; }
  static std::string GetCategory() { return "Host example"; }
  std::string GetOptionKey() override { return "HostExampleStamp"; }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    FGreeting = reader->ReadString("Greeting", "");
  }
  void SaveOptions(const IZBOptionsWriterPtr& writer) override
  {
    TZBOptionsObject::SaveOptions(writer);
    writer->WriteString("Greeting", FGreeting);
  }

  const std::string& Greeting() const { return FGreeting; }
  void SetGreeting(const std::string& value) { Change(FGreeting, value); }

private:
  std::string FGreeting;
};

// The page "TStampOptionsPage": it edits the greeting, proposes one when
// there is none (a change it reports to the dialog) and refuses one of
// several lines. It holds its dialog weakly: the dialog holds the page.
class TStampOptionsPage : public TWeakReferencedObject, public IZBOptionPage
{
public:
  std::string GetCaption() override { return "Stamp"; }
  void SetOwner(const std::shared_ptr<IZBOptionPageOwner>& owner) override { FOwner = owner; }
  void LoadFromOptions(const IZBOptionsObjectPtr& options) override
  {
    Greeting = Stamp(options).Greeting();
    if (!Greeting.empty())
      return;
    Greeting = "stamped by the package";
    if (const IZBOptionPageOwnerPtr owner = FOwner.lock())
      owner->PageModified(*this);
  }
  void SaveToOptions(const IZBOptionsObjectPtr& options) override { Stamp(options).SetGreeting(Greeting); }
  bool ValidatePage(std::string& reason) override
  {
    if (Greeting.find('\n') == std::string::npos)
      return true;
    reason = "A greeting is one line";
    return false;
  }

  // The page's one field, as the dialog's control would hold it.
  std::string Greeting;

private:
  static TStampOptions& Stamp(const IZBOptionsObjectPtr& options)
  {
    return dynamic_cast<TStampOptions&>(*options->GetImplementation());
  }

  std::weak_ptr<IZBOptionPageOwner> FOwner;
};

} // namespace

namespace HostExamplePackage {

void RegisterStampOptions()
{
  OptionsService()->RegisterOptionClass<TStampOptions>("");
  OptionsService()->AddOptionPages(TOptionClass::Of<TStampOptions>(), {"TStampOptionsPage"});
  TOptionPageFactories::Register("TStampOptionsPage", [] { return std::make_shared<TStampOptionsPage>(); });
}

} // namespace HostExamplePackage
