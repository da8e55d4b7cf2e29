// Generation-1 projects of the sibling product converted from any text:
// the conversion either refuses the text, gives nothing, or gives an XML
// document that parses again.
#include "Core/Application/Kavlo.Core.Application.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <string>

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string converted;
  try {
    converted = TZBApplication::ConvertZB1Project(std::string(Fuzzing::TextOf(data, size)));
  } catch (const Kavlo::Exception&) {
    return 0;
  }
  if (!converted.empty())
    Fuzzing::Check(Platform::TXmlDocument::Create()->LoadXML(converted), "the converted text is no XML", converted);
  return 0;
}
