#pragma once

#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Reads a JSON text held in memory straight from its bytes into the nodes the
// general parser builds for it, without tokens. It handles the plain forms
// that make up nearly all JSON; at anything else, and at any error, it gives
// up, and the caller reads the text the general way, which also reports what
// is wrong.
namespace Kavlo::YAML {

class TYAMLNodeArena;

class TYAMLJSONReader
{
public:
  // Deeper documents are left to the general parser and its nesting limit.
  static constexpr int MaxDepth = 500;

  TYAMLJSONReader(std::string_view text, TYAMLNodeArena* arena, TYAMLDuplicateKeyBehavior duplicateKeys);

  // The root node of the text, or null where the general parser must read it.
  IYAMLValuePtr Read();

private:
  TYAMLMember ReadValue(TYAMLValue* parent, int depth);
  IYAMLValuePtr ReadSequence(TYAMLValue* parent, int depth);
  IYAMLValuePtr ReadMapping(TYAMLValue* parent, int depth);
  // Reads the items of a collection, each by readItem, and the commas
  // between them, from the cursor on its opening bracket past close.
  template <class TReadItem>
  void ReadItems(char close, const TReadItem& readItem);
  TYAMLMember ReadLiteral();
  // The text of the string at the cursor (on its opening quote), decoded;
  // it lies in the text or in FBuffer, so it lasts until the next string.
  std::string_view ReadString();
  // A key's text, which lasts while the reader does.
  std::string_view ReadKey();
  // The length of the run of bytes from the cursor that a string holds as
  // they are.
  std::size_t PlainRun() const;
  // Decodes the escape after a backslash into FBuffer.
  void ReadEscape();
  // Copies the UTF-8 character at the cursor into FBuffer.
  void ReadNonASCII();
  void SkipBlanks();
  char Peek() const { return FNext < FText.size() ? FText[FNext] : '\0'; }
  [[noreturn]] static void GiveUp();

  std::string_view FText;
  std::size_t FNext = 0;
  TYAMLNodeArena* FArena;
  TYAMLDuplicateKeyBehavior FDuplicateKeys;
  // The text of a string with escapes, kept for the room it holds.
  std::string FBuffer;
  // The items and entries read so far of the collections open, innermost
  // last, that the collections have not taken yet.
  std::vector<TYAMLMember> FItems;
  std::vector<TYAMLMapping::TReadEntry> FEntries;
  // Keys with escapes, decoded; each keeps its place as more are added.
  std::deque<std::string> FDecodedKeys;
};

} // namespace Kavlo::YAML
