// Short VBScript programs built from the built-in functions: the fuzzer's
// bytes choose the functions and their arguments from a set of awkward
// values (Null, Empty, bounds of the number kinds, dates, arrays, objects,
// texts of the input itself). Every program runs under On Error Resume
// Next, so it ends without an error; a program that runs too long (Execute
// of a loop) is interrupted.
#include "Fuzz/FuzzSupport.h"
#include "VBScript/Kavlo.VBScript.Builtins.h"
#include "VBScript/Kavlo.VBScript.Dictionary.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Kavlo::Platform::IDispatchPtr;

constexpr const char* Values[] = {
  "Null",
  "Empty",
  "Nothing",
  "True",
  "0",
  "-1",
  "1",
  "2",
  "7",
  "255",
  "256",
  "32767",
  "-32768",
  "65536",
  "2147483647",
  "-2147483648",
  "2147483648",
  "0.5",
  "-2.5",
  "1E+300",
  "CSng(1.5)",
  "CCur(922337203685477)",
  "CByte(200)",
  "#2/29/2000 1:02:03 PM#",
  "#12/31/9999#",
  "#1/1/100#",
  "-657435",
  "\"\"",
  "\"a\"",
  "\"Hello World\"",
  "\"yyyy\"",
  "\"ww\"",
  "\"%u20AC%4\"",
  "\"&HFFFF\"",
  "\"1/2/2003\"",
  "\"Tuesday, March 5, 2024 1:02 PM\"",
  "\"5-Mar-24\"",
  "\"12:30\"",
  "\"en-us\"",
  "\"Scripting.Dictionary\"",
  "ChrW(&HD800)",
  "Array()",
  "Array(1, \"x\", Null)",
  "d",
  "d.Keys",
};

// Builds the statements one by one from the input.
class TProgramBuilder
{
public:
  TProgramBuilder(const std::uint8_t* data, std::size_t size) : FInput(data, size) {}

  std::string Build()
  {
    std::string program = "On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\n";
    for (int statement = 0; statement < 12 && !FInput.Rest().empty(); ++statement)
      program += "v" + std::to_string(statement) + " = " + Call(statement) + "\n";
    return program;
  }

private:
  std::string Call(int statement)
  {
    const Kavlo::VBScript::TBuiltin& builtin = Kavlo::VBScript::BuiltinAt(Byte() % Kavlo::VBScript::BuiltinCount());
    const int extra = std::min(builtin.MaxArgs, 5) - builtin.MinArgs;
    const int count = builtin.MinArgs + (extra > 0 ? Byte() % (extra + 1) : 0);
    std::string call = std::string(builtin.Name) + "(";
    for (int i = 0; i < count; ++i)
      call += (i ? ", " : "") + Argument(statement);
    return call + ")";
  }

  std::string Argument(int statement)
  {
    const std::uint8_t choice = Byte();
    constexpr std::size_t valueCount = std::size(Values);
    if (choice < valueCount)
      return Values[choice];
    if (statement > 0 && choice < 200)
      return "v" + std::to_string(choice % statement);
    return Text();
  }

  // A few bytes of the input as a text literal.
  std::string Text()
  {
    const std::size_t length = Byte() % 16;
    std::string text = "\"";
    for (std::size_t i = 0; i < length && !FInput.Rest().empty(); ++i) {
      const char c = static_cast<char>(Byte());
      if (c == '\n' || c == '\r' || c == '\0')
        continue;
      text += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return text + "\"";
  }

  std::uint8_t Byte() { return FInput.TakeByte(); }

  Kavlo::Fuzzing::TInput FInput;
};

class TDictionaries : public Kavlo::VBScript::IObjectFactory
{
public:
  IDispatchPtr NewObject(std::string_view) override { return nullptr; }
  IDispatchPtr CreateObject(std::string_view progId) override
  {
    return progId == "Scripting.Dictionary" ? std::make_shared<Kavlo::VBScript::TDictionary>() : nullptr;
  }
};

// Interrupts the engine when the run takes longer than a second.
class TWatchdog
{
public:
  explicit TWatchdog(Kavlo::VBScript::TEngine& engine)
    : FThread([this, &engine] {
        std::unique_lock lock(FLock);
        if (!FDone.wait_for(lock, std::chrono::seconds(1), [this] { return FFinished; }))
          engine.Interrupt();
      })
  {}
  ~TWatchdog()
  {
    {
      std::lock_guard lock(FLock);
      FFinished = true;
    }
    FDone.notify_one();
    FThread.join();
  }

private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string program = TProgramBuilder(data, size).Build();
  Kavlo::VBScript::TEngine engine;
  engine.SetObjectFactory(std::make_shared<TDictionaries>());
  try {
    TWatchdog watchdog(engine);
    engine.Execute(program);
  } catch (const Kavlo::VBScript::EScriptInterrupted&) {
  } catch (const Kavlo::VBScript::EScriptError& error) {
    Kavlo::Fuzzing::Check(false, "an error escaped On Error Resume Next", program + "\n" + error.Description());
  }
  return 0;
}
