#pragma once

// Small VBScript programs run on a fresh interpreter, for tables of cases
// that compare what a program leaves in its global "result".
#include "VBScript/Kavlo.VBScript.Dictionary.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kavlo::Testing {

// One program of a table and the text its "result" holds afterwards.
struct TProgramCase
{
  const char* Name;
  const char* Program;
  const char* Result;
};

// Names each instance of a table after its case.
inline std::string ProgramCaseName(const testing::TestParamInfo<TProgramCase>& test)
{
  return test.param.Name;
}

// One program of a table, the error number it raises and its line.
struct TErrorCase
{
  const char* Name;
  const char* Program;
  int Number;
  int Line;
};

inline std::string ErrorCaseName(const testing::TestParamInfo<TErrorCase>& test)
{
  return test.param.Name;
}

// The fixtures of the tables: their tests are defined once, in
// LanguageTest.cpp; any file of the folder instantiates them with its table.
class ProgramTest : public testing::TestWithParam<TProgramCase>
{};
class ErrorTest : public testing::TestWithParam<TErrorCase>
{};

// A host that offers a Dictionary under two names, and no class.
class TDictionaryHost : public VBScript::IObjectFactory
{
public:
  Platform::IDispatchPtr NewObject(std::string_view className) override
  {
    return className == "Bag" ? std::make_shared<VBScript::TDictionary>() : nullptr;
  }
  Platform::IDispatchPtr CreateObject(std::string_view progId) override
  {
    return progId == "Scripting.Dictionary" ? std::make_shared<VBScript::TDictionary>() : nullptr;
  }
};

// Runs the program, with objects (when given) serving New and CreateObject,
// and gives the value of its global "result" as text.
inline std::string RunProgram(const std::string& program, VBScript::IObjectFactoryPtr objects = nullptr)
{
  VBScript::TEngine engine;
  engine.SetObjectFactory(std::move(objects));
  engine.Execute(program);
  return engine.Evaluate("CStr(result)").AsString();
}

} // namespace Kavlo::Testing
