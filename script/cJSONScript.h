// cJSONScript: runs scripts written as JSON arrays of texts and command objects
// (dialogs, comparisons, choices, variables, literals, placeholders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/Dialogs.h"
#include "json/Dictionary.h"
#include "json/Value.h"

namespace vessa {

class cStringBuilder;

/// One interpreter: its variables live as long as it does, across evaluations.
/// Failures of a script are raised as RuntimeError and end the evaluation; the
/// interpreter stays usable afterwards.
class cJSONScript {
 public:
  /// The message boxes and input boxes of the scripts go to dialogs, which must
  /// outlive the interpreter.
  explicit cJSONScript(Dialogs& dialogs) : m_dialogs(dialogs) {}

  /// Parses the script and returns its output. A script that does not parse shows
  /// the parser's error text in a box titled "Parser Error" and gives the empty text.
  std::u16string Eval(std::u16string_view script);
  /// The output of one parsed value; commands nest up to 41 steps deep, a deeper step
  /// yields "ERROR: Nesting level exceeded." in place of its output.
  std::u16string ExecCommand(const Value& value);

  /// The number of ExecCommand steps in progress; 0 whenever no evaluation runs, also
  /// after one that a run-time error ended.
  int32_t NestingLevel() const noexcept { return m_nestingLevel; }
  /// Texts a script builds are at most this many code units; a step that would make a
  /// longer one raises run-time error 7 (Out of memory), as running out of memory does.
  static constexpr std::size_t kDefaultMaxTextLength = std::size_t{1} << 24;
  void SetMaxTextLength(std::size_t units) noexcept { m_maxTextLength = units; }

  /// The script variables, name to text; null until the first "set" or "get".
  const Dictionary* Variables() const noexcept { return m_variables.get(); }

 private:
  std::u16string EvalScript(std::u16string_view script);
  std::u16string ExecStep(const Value& value);
  void Append(cStringBuilder& out, std::u16string_view text) const;
  void RunCommands(const Dictionary& commands, cStringBuilder& out);
  void RunCommand(std::u16string_view word, const Value& member, cStringBuilder& out);
  std::u16string EvalField(const Object* args, std::u16string_view name);
  Dictionary& VariableStore();

  Dialogs& m_dialogs;
  Ref<Dictionary> m_variables;
  int32_t m_nestingLevel = 0;
  std::size_t m_maxTextLength = kDefaultMaxTextLength;
};

}  // namespace vessa
