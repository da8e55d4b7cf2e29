// A program outside the tree that uses every installed library.
#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "Core/Kavlo.Core.Version.h"
#include "HttpClient/Kavlo.HttpClient.URI.h"
#include "YAML/Kavlo.YAML.h"

#include <iostream>

int main()
{
  const auto document = Kavlo::YAML::TYAML::LoadFromString("port: 8080\n");
  const auto uri = Kavlo::Http::TUriFactory::Parse("http://example.org:8080/a", false);
  Kavlo::CommandLine::TOptionsRegistry::SetNameValueSeparator(":");
  std::cout << document->GetRoot()->GetValue("port")->AsInteger() << " " << uri->GetHost() << " "
            << Kavlo::CoreVersionText() << "\n";
  return 0;
}
