#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Set.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Regular expressions over PCRE2 (UTF-8, UTF mode). Every position and length
// the facade takes or reports counts code points, 1-based.
namespace Kavlo {

enum class RegExOption : std::uint8_t {
  None,
  IgnoreCase,
  MultiLine,
  ExplicitCapture,
  Compiled,
  SingleLine,
  IgnorePatternSpace
};

using RegExOptions = Platform::TSet<RegExOption>;

// Raised for a pattern that does not compile, a missing pattern, a match that
// exceeds the matcher's limits and a replacement without a match.
class ERegularExpressionError : public Exception
{
public:
  using Exception::Exception;
};

class ICapture : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A231A374-C899-4E6D-B5F5-5B23AD19E15E}");

  virtual int Index() = 0; // 1-based; 0 for a failed match or unset group
  virtual int Length() = 0;
  virtual std::string Value() = 0;
};

class IGroup : public virtual ICapture
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{17CF271E-DCAD-4DB9-BDCB-081E2C99D9FC}");

  virtual bool Success() = 0;
};

using IGroupPtr = std::shared_ptr<IGroup>;

// Enumerates a collection: the index starts before the first item and
// MoveNext advances it.
template <class T>
class ICollectionEnumerator : public virtual IInterface
{
public:
  virtual std::shared_ptr<T> Current() = 0;
  virtual bool MoveNext() = 0;
  virtual void Reset() = 0;
};

class IGroupCollection : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{5A6653EB-3DAB-4A3D-AA51-4550F51C8C4D}");

  virtual std::shared_ptr<ICollectionEnumerator<IGroup>> GetEnumerator() = 0;
  virtual int Count() = 0;
  // Empty for an index out of range or an unknown name.
  virtual IGroupPtr Item(int index) = 0;
  virtual IGroupPtr Item(std::string_view name) = 0;
};

class IMatch : public virtual IGroup
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{CD6DF6B3-469C-4C76-A2FE-6871B168B824}");

  virtual std::shared_ptr<IGroupCollection> Groups() = 0;
  // The next match in the same subject, searched from the end of this one.
  virtual std::shared_ptr<IMatch> NextMatch() = 0;
  // The replacement text expanded against this match.
  virtual std::string Result(std::string_view replacement) = 0;
};

using IMatchPtr = std::shared_ptr<IMatch>;

class IMatchCollection : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8E5660CB-E98A-4E54-BD9E-E643A2EF9B78}");

  virtual std::shared_ptr<ICollectionEnumerator<IMatch>> GetEnumerator() = 0;
  virtual int Count() = 0;
  virtual IMatchPtr Item(int index) = 0;
};

using TStringArray = std::vector<std::string>;
using MatchEvaluator = std::function<std::string(const IMatchPtr& match)>;

// Replacement texts understand $n \n ${n} ${name} \g<name> $& $` $' $+ $_ $$
// \$ \\ and \U n, \L n, \F n, \I n (group n upper-, lower-, first-letter- and
// title-cased); any other $ or \ sequence stays as written.
class IRegularExpression : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{5CC9C32E-4F7E-408B-B415-8D72F1E93052}");

  virtual IMatchPtr Match(std::string_view input) = 0;
  virtual IMatchPtr Match(std::string_view input, int startat) = 0;
  // Searches only [beginning, beginning + length).
  virtual IMatchPtr Match(std::string_view input, int beginning, int length) = 0;
  virtual bool IsMatch(std::string_view input) = 0;
  virtual bool IsMatch(std::string_view input, int startat) = 0;
  virtual std::string Replace(std::string_view input, std::string_view replacement) = 0;
  virtual std::string Replace(std::string_view input, const MatchEvaluator& evaluator) = 0;
  // count -1 or 0: every match.
  virtual std::string Replace(std::string_view input, std::string_view replacement, int count) = 0;
  virtual std::string Replace(std::string_view input, const MatchEvaluator& evaluator, int count) = 0;
  virtual std::shared_ptr<IMatchCollection> Matches(std::string_view input) = 0;
  virtual std::shared_ptr<IMatchCollection> Matches(std::string_view input, int startat) = 0;
  // At most 100 pieces.
  virtual TStringArray Split(std::string_view input) = 0;
  virtual TStringArray Split(std::string_view input, int count) = 0;
  // Cuts input at the matches found from startat; count limits the pieces
  // (0 or less: no limit). A pattern with groups adds the text of its
  // highest-numbered group after each piece.
  virtual TStringArray Split(std::string_view input, int count, int startat) = 0;
};

using IRegularExpressionPtr = std::shared_ptr<IRegularExpression>;

// Shortcuts that make a regular expression for one call.
class RegEx
{
public:
  RegEx() = delete;

  static IRegularExpressionPtr NewRegularExpression(std::string_view pattern, RegExOptions options = {});
  static bool IsMatch(std::string_view input, std::string_view pattern, RegExOptions options = {});
  static IMatchPtr Match(std::string_view input, std::string_view pattern, RegExOptions options = {});
  static std::shared_ptr<IMatchCollection> Matches(std::string_view input, std::string_view pattern,
                                                   RegExOptions options = {});
  static std::string Replace(std::string_view input, std::string_view pattern, std::string_view replacement,
                             RegExOptions options = {});
  static std::string Replace(std::string_view input, std::string_view pattern, const MatchEvaluator& evaluator,
                             RegExOptions options = {});
  static TStringArray Split(std::string_view input, std::string_view pattern, RegExOptions options = {});
  // The text as a pattern that matches it literally; with useWildCards a *
  // becomes "(.*)" and a ? becomes "(.)".
  static std::string Escape(std::string_view str, bool useWildCards = false);
};

} // namespace Kavlo
