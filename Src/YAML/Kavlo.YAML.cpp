#include "YAML/Kavlo.YAML.h"

namespace Kavlo::YAML {

namespace {

std::string PositionedMessage(std::string_view message, int line, int column)
{
  std::string text(message);
  text += " at line " + std::to_string(line) + ", column " + std::to_string(column);
  return text;
}

} // namespace

EYAMLParseException::EYAMLParseException(std::string_view message, int line, int column)
  : Exception(PositionedMessage(message, line, column)), FLine(line), FColumn(column)
{
}

} // namespace Kavlo::YAML
