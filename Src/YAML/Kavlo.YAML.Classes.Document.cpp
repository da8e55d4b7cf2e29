/*
 * Gives the out-of-line parts of documents, version directives and writer options. A document
 * fills in defaults for an empty root or version when it is made, then hands its writes to TYAML
 * and its path queries to TYAMLPathProcessor, starting at its root.
 */
#include "YAML/Kavlo.YAML.Classes.Document.h"

#include "YAML/Kavlo.YAML.Classes.Collection.h"
#include "YAML/Kavlo.YAML.Path.h"

namespace Kavlo::YAML {

namespace {

bool IsOneOneOrOneTwo(const IYAMLVersionDirective& version)
{
  return version.GetMajor() == 1 && (version.GetMinor() == 1 || version.GetMinor() == 2);
}

} // namespace

IYAMLVersionDirectivePtr TYAMLVersionDirective::YAML_1_1()
{
  return std::make_shared<TYAMLVersionDirective>(1, 1);
}

IYAMLVersionDirectivePtr TYAMLVersionDirective::YAML_1_2()
{
  return std::make_shared<TYAMLVersionDirective>(1, 2);
}

std::string TYAMLVersionDirective::ToString() const
{
  return std::to_string(FMajor) + "." + std::to_string(FMinor);
}

bool TYAMLVersionDirective::IsCompatible(const IYAMLVersionDirectivePtr& other) const
{
  return other && IsOneOneOrOneTwo(*this) && IsOneOneOrOneTwo(*other);
}

void TYAMLEmitOptions::SetIndentSize(std::uint32_t value)
{
  // The cast lets a negative number passed by a caller be caught: -1 arrives as 4294967295, reads
  // as -1 again and is stored as 1.
  FIndentSize = static_cast<std::int32_t>(value) < 1 ? 1 : value;
}

void TYAMLEmitOptions::SetMaxLineLength(std::uint32_t value)
{
  FMaxLineLength = static_cast<std::int32_t>(value) < 80 ? 80 : value;
}

IYAMLEmitOptionsPtr TYAMLEmitOptions::Clone() const
{
  return std::make_shared<TYAMLEmitOptions>(*this);
}

TYAMLDocument::TYAMLDocument()
  : TYAMLDocument(std::make_shared<TYAMLSequence>(nullptr, std::string_view()), nullptr, nullptr)
{}

// The getters call through FRoot without a check, so an empty root has to be replaced here.
TYAMLDocument::TYAMLDocument(IYAMLValuePtr root, IYAMLVersionDirectivePtr version,
                             const TYAMLTagDirectives* tagDirectives)
  : FRoot(root ? std::move(root) : TYAMLValue::CreateNull()),
    FOptions(std::make_shared<TYAMLEmitOptions>()),
    FYAMLVersion(version ? std::move(version) : TYAMLVersionDirective::YAML_1_2())
{
  if (tagDirectives)
    FTagDirectives = *tagDirectives;
}

void TYAMLDocument::WriteToFile(const std::string& fileName)
{
  // shared_from_this needs a shared_ptr that already owns the document; without one it throws
  // std::bad_weak_ptr.
  TYAML::WriteToFile(shared_from_this(), fileName);
}

std::string TYAMLDocument::ToYAMLString()
{
  return TYAML::WriteToString(shared_from_this());
}

IYAMLSequencePtr TYAMLDocument::Query(const std::string& path)
{
  return TYAMLPathProcessor::Query(FRoot, path);
}

bool TYAMLDocument::QuerySingle(const std::string& path, IYAMLValuePtr& match)
{
  // Emptied first, so a node left from an earlier call can't pass for a match.
  match.reset();
  return TYAMLPathProcessor::QuerySingle(FRoot, path, match);
}

} // namespace Kavlo::YAML
