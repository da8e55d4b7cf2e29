/*
 * Checks the JSON writer in three ways: against exact expected text, by parsing its output back
 * and comparing trees, and by running Python's json module over written files. The trees come from
 * parsed YAML or JSON, or are built by hand for values such as control characters and a sequence
 * that holds itself. The Python check runs as a child process and needs python3 on the path. One
 * test also sends a JSON corpus through the YAML writer in its three output formats.
 */
#include "YAMLCompare.h"
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Writer.JSON.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <limits>

// POSIX leaves it to the program to declare environ; it is passed on so that the child gets this
// process's environment.
extern char** environ;

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

IYAMLEmitOptionsPtr Options(bool prettyPrint)
{
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetPrettyPrint(prettyPrint);
  return options;
}

std::string WriteJSON(const IYAMLValuePtr& value, bool prettyPrint)
{
  return TJSONWriterImpl(Options(prettyPrint)).WriteToString(value);
}

// Python's own parser, refusing NaN and Infinity and any byte that is not
// UTF-8; the exit code is 0 when every file holds one valid JSON text.
constexpr const char* StrictJSONCheck = R"(
import json, sys
def refuse(name):
    raise ValueError('not JSON: ' + name)
for name in sys.argv[1:]:
    with open(name, 'rb') as f:
        json.loads(f.read().decode('utf-8'), parse_constant=refuse)
)";

// Returns the exit code of Python, or -1 when it could not be started or did not exit normally. An
// exception in the script, from refuse, the decoding or the parser, ends Python with a nonzero
// code.
int RunStrictJSONCheck(const std::vector<std::string>& files)
{
  std::vector<std::string> arguments{"python3", "-c", StrictJSONCheck};
  arguments.insert(arguments.end(), files.begin(), files.end());
  // posix_spawnp wants an array of char* ending in a null pointer. The pointers lead into the
  // strings of arguments, so that vector must not change or go away before the call.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard error to /dev/null, so the traceback for a file that is meant to
  // fail stays out of the test output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

IYAMLValuePtr ValuesOfEveryKind()
{
  auto map = std::make_shared<TYAMLMapping>(nullptr, "");
  // This is -(2^53 + 1), which a double can't hold exactly.
  map->AddOrSetValue("int", std::int64_t{-9007199254740993});
  map->AddOrSetValue("float", 0.1);
  map->AddOrSetValue("whole", 2.0);
  map->AddOrSetValue("tiny", 1.5e-300);
  map->AddOrSetValue("inf", std::numeric_limits<double>::infinity());
  map->AddOrSetValue("nan", std::numeric_limits<double>::quiet_NaN());
  map->AddOrSetValue("bool", false);
  map->AddOrSetValue("null", std::string(), std::string());
  map->AddOrSetValue("when", 45306.5, true);
  // The text mixes a quote, a backslash, control characters, U+2028 and characters of two and four
  // UTF-8 bytes. The key below needs escaping as well.
  map->AddOrSetValue("text", std::string("q\" b\\ c\x01\x1F\x7F \xE2\x80\xA8 \xF0\x9F\x98\x80 \xC3\xA9"));
  map->AddOrSetValue("key \"with\" \\ and \n", std::string("v"));
  auto set = map->AddOrSetSet("set", "");
  set->AddValue(std::string("a"), "");
  map->AddOrSetSequence("empty", "");
  map->AddOrSetMapping("nested", "")->AddOrSetSequence("list", "")->AddMapping("");
  return map;
}

} // namespace

TEST(JSONWriter, CompactAndPrettyForms)
{
  const IYAMLValuePtr root = ParseRoot("a: 1\nb:\n  - x\n  - y\n");
  EXPECT_EQ(WriteJSON(root, false), R"({"a":1,"b":["x","y"]})");
  // Pretty output breaks lines with "\r\n", indents by two spaces unless told otherwise, and has
  // no break after the last bracket.
  EXPECT_EQ(WriteJSON(root, true), "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    \"x\",\r\n    \"y\"\r\n  ]\r\n}");
  auto options = Options(true);
  options->SetIndentSize(4);
  EXPECT_EQ(TJSONWriterImpl(options).WriteToString(ParseRoot("[1]")), "[\r\n    1\r\n]");

  // Empty collections stay on one line even when pretty printing, and a set is written as an
  // array.
  EXPECT_EQ(WriteJSON(ParseRoot("{}"), true), "{}");
  EXPECT_EQ(WriteJSON(ParseRoot("!!set {}"), true), "[]");
  EXPECT_EQ(WriteJSON(ParseRoot("~"), true), "null");
}

TEST(JSONWriter, ScalarsAndEscapes)
{
  // Comments and the tag are dropped, and the tagged x is an ordinary string. The line break is
  // written as an escape, while é goes out as plain UTF-8.
  EXPECT_EQ(WriteJSON(ParseRoot("# note\nt: !!str x # c\nu: \"a\\nb\\u00e9\"\n"), false), R"({"t":"x","u":"a\nbé"})");
  // JSON has no infinity, so 1e999 stands in: a valid number too large for a double. NaN becomes
  // null. Hexadecimal and yes turn into 16 and true, while 1.0 and 1e3 keep their spelling.
  EXPECT_EQ(WriteJSON(ParseRoot("[.inf, -.inf, .nan, 1.0, 1e3, 0x10, yes]"), false),
            "[1e999,-1e999,null,1.0,1e3,16,true]");
  auto stamps = std::make_shared<TYAMLSequence>(nullptr, "");
  stamps->AddValue(ParseRoot("2024-01-15"));
  // Timestamps are written as strings, and their raw text is escaped too. This node is built by
  // hand to put a quote and a backslash into it.
  stamps->AddValue(std::make_shared<TYAMLValue>(nullptr, TYAMLValueType::vtTimestamp, "2024\"01\\", ""));
  EXPECT_EQ(WriteJSON(stamps, false), R"(["2024-01-15","2024\"01\\"])");
}

TEST(JSONWriter, OutputIsStrictJSONAndReadsBack)
{
  const Kavlo::Testing::TTempFolder folder;
  std::vector<std::string> files;
  const IYAMLValuePtr values = ValuesOfEveryKind();
  const IYAMLValuePtr parsed = ParseRoot("list: [1, 'two', {three: 3.5}]\nempty: {}\ndeep: [[[]]]\n");
  for (const bool pretty : {false, true}) {
    for (const IYAMLValuePtr& value : {values, parsed}) {
      // The current count names the file, so the two values in two layouts give out0.json to
      // out3.json, which one Python run then checks together.
      files.push_back(folder.File("out" + std::to_string(files.size()) + ".json"));
      TJSONWriterImpl(Options(pretty)).WriteToFile(value, files.back());
    }
    ExpectSameTree(parsed, ParseRoot(WriteJSON(parsed, pretty), true));
  }
  EXPECT_EQ(RunStrictJSONCheck(files), 0);

  // The check itself refuses what is not JSON.
  const std::string bad = folder.Write("bad.json", "[NaN]");
  // Python's json accepts NaN by default, so this fails through the parse_constant hook and shows
  // that the hook works.
  EXPECT_NE(RunStrictJSONCheck({bad}), 0);
}

TEST(JSONWriter, JSONAndYAMLCarryTheValuesOfAJSONCorpus)
{
  // Words such as "yes", "null" and "1.0" would change type, and "- a", "#" and "a: b" their
  // structure, if the YAML writer left them unquoted. The surrogate pair in text stands for one
  // character.
  const std::string corpus = "{\n"
                             "  \"name\": \"x\\ty\",\n"
                             "  \"words\": [\"yes\", \"null\", \"1.0\", \"\", \" \", \"- a\", \"#\", \"a: b\"],\n"
                             "  \"numbers\": [1, -2.5e3, 0.1, 1.0, 12345678901234, 1e-7],\n"
                             "  \"flags\": [true, false, null],\n"
                             "  \"nested\": {\"a\": {\"b\": [], \"c\": {}}},\n"
                             "  \"text\": \"\\u00e9\\u2028\\ud83d\\ude00\\\"\\\\\\/\"\n"
                             "}\n";
  const IYAMLValuePtr original = ParseRoot(corpus, true);
  for (const bool pretty : {false, true})
    ExpectSameTree(original, ParseRoot(WriteJSON(original, pretty), true));
  auto options = std::make_shared<TYAMLEmitOptions>();
  for (const TYAMLOutputFormat format :
       {TYAMLOutputFormat::yofBlock, TYAMLOutputFormat::yofFlow, TYAMLOutputFormat::yofMixed}) {
    options->SetFormat(format);
    ExpectSameTree(original, ParseRoot(TYAML::WriteToString(original, options)));
  }
}

TEST(JSONWriter, RefusesAStructureThatContainsItself)
{
  auto sequence = std::make_shared<TYAMLSequence>(nullptr, "");
  // The sequence becomes its own item, so a writer that just followed children would never finish;
  // it has to throw.
  sequence->AddChild(sequence);
  EXPECT_THROW(WriteJSON(sequence, false), Kavlo::Exception);
  // Takes the sequence out of itself. A shared_ptr cycle would otherwise keep it from being freed.
  sequence->Clear();
}
