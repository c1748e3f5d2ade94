// cJSONScript: evaluation of scripts and of their command objects.
#include "script/cJSONScript.h"

#include <new>
#include <vector>

#include "json/Collection.h"
#include "json/JSON.h"
#include "script/TextCase.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "text/cStringBuilder.h"

namespace vessa {

namespace {

// Turns a script, given as a JSON array, into text by running its elements in order and joining
// their outputs. ExecStep renders one value and RunCommand carries out one member of an object;
// they call each other through EvalField, so the arguments of a command can be commands
// themselves. The interpreter's variables and nesting level are shared by these calls, while each
// step collects its output in a builder of its own. Pieces enter a builder through Append, which
// enforces the length limit.
constexpr int32_t kMaxNestingLevel = 40;
constexpr std::u16string_view kNestingExceeded = u"ERROR: Nesting level exceeded.";

// Raises the level for one step and lowers it on every exit, errors included.
class NestingStep {
 public:
  explicit NestingStep(int32_t& level) : m_level(level) { ++m_level; }
  ~NestingStep() { --m_level; }
  // A copy would lower the level a second time without having raised it.
  NestingStep(const NestingStep&) = delete;
  NestingStep& operator=(const NestingStep&) = delete;

 private:
  int32_t& m_level;
};

[[noreturn]] void RaiseOutOfMemory() {
  throw RuntimeError(err::OutOfMemory, "Out of memory");
}

[[noreturn]] void RaiseObjectRequired(std::u16string_view where) {
  throw RuntimeError(err::ObjectRequired, std::string("Object required: ") + ToUtf8(where));
}

// A field as stored: the empty value when the argument object lacks it or is no
// Dictionary (a list or another object has no named fields).
const Value& RawField(const Object* args, std::u16string_view name) {
  const Dictionary* dict = args ? args->AsDictionary() : nullptr;
  return dict ? dict->Item(name) : EmptyValue();
}

}  // namespace

Dictionary& cJSONScript::VariableStore() {
  if (!m_variables) m_variables = MakeRef<Dictionary>();
  return *m_variables;
}

std::u16string cJSONScript::Eval(std::u16string_view script) {
  // Only bad_alloc is translated. A RuntimeError passes through unchanged, and unwinding has
  // lowered the nesting level by the time the caller sees it.
  try {
    return EvalScript(script);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

std::u16string cJSONScript::ExecCommand(const Value& value) {
  try {
    return ExecStep(value);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

void cJSONScript::Append(cStringBuilder& out, std::u16string_view text) const {
  // Subtracting from the limit avoids a sum that could overflow. It relies on out having been
  // filled under the same limit, or the unsigned difference would wrap. With a limit of 10 and 8
  // units present, 2 more fit and 3 raise the error.
  if (text.size() > m_maxTextLength - static_cast<std::size_t>(out.Length())) RaiseOutOfMemory();
  out.Append(text);
}

std::u16string cJSONScript::EvalScript(std::u16string_view script) {
  const Value root = ParseJson(script);
  if (!LastParseError().empty() || !root.IsObject() || root.IsNothing()) {
    // Copied first: the box is free to run code that parses again.
    const std::u16string message = LastParseError();
    m_dialogs.MsgBox(message, vbExclamation, u"Parser Error");
    return {};
  }
  cStringBuilder out;
  // The script {} gives the empty text, while an object with members raises an error without
  // running them.
  if (const Dictionary* dict = root.AsDictionary()) {
    // Positions read as keys of an object find nothing, and nothing is no container.
    if (dict->Count() > 0) RaiseObjectRequired(u"script element 1");
    return {};
  }
  const Collection* list = root.AsCollection();
  if (!list) return {};
  for (int32_t i = 1; i <= list->Count(); ++i) {
    const Value element = list->Item(i);  // a copy keeps it alive while it runs
    if (element.IsNull()) {
      Append(out, u"null");
    } else if (element.IsText()) {
      Append(out, element.AsText());
    } else if (element.IsObject()) {
      Append(out, ExecStep(element));
    } else {
      // Numbers and booleans are errors at this level, although ExecStep renders them inside a
      // nested list. The output so far is lost, but dialogs shown and variables set by earlier
      // elements stand.
      RaiseObjectRequired(u"script element " + ToUtf16(std::to_string(i)));
    }
  }
  return out.TakeString();
}

std::u16string cJSONScript::ExecStep(const Value& value) {
  // The test comes before the increment, so levels 0 to 40 enter, which makes 41 steps. The next
  // one sees 41 and returns the message as ordinary text, so the enclosing commands carry on with
  // it.
  if (m_nestingLevel > kMaxNestingLevel) return std::u16string(kNestingExceeded);
  NestingStep step(m_nestingLevel);
  cStringBuilder out;
  switch (value.GetKind()) {
    case Value::Kind::Null: Append(out, u"null"); break;
    case Value::Kind::Text: Append(out, value.AsText()); break;
    case Value::Kind::Bool: Append(out, value.AsBool() ? u"true" : u"false"); break;
    case Value::Kind::Object:
      if (const Dictionary* dict = value.AsDictionary()) {
        RunCommands(*dict, out);
      } else if (const Collection* list = value.AsCollection()) {
        // Elements are joined without a separator: ["a", ["b", "c"]] gives "abc".
        for (int32_t i = 1; i <= list->Count(); ++i) {
          const Value element = list->Item(i);
          Append(out, ExecStep(element));
        }
      }
      break;
    default: {
      // A decimal comma in the text form becomes a point, so "1,5" is written as "1.5". Texts were
      // handled above and keep their commas.
      std::u16string text = TextForm(value);
      for (char16_t& c : text)
        if (c == u',') c = u'.';
      Append(out, text);
    }
  }
  return out.TakeString();
}

void cJSONScript::RunCommands(const Dictionary& commands, cStringBuilder& out) {
  // The members as they stand now, held alive while their commands run.
  const std::vector<Dictionary::Entry> entries(commands.Entries().begin(), commands.Entries().end());
  for (const Dictionary::Entry& entry : entries) RunCommand(entry.Key.AsText(), entry.Item, out);
}

std::u16string cJSONScript::EvalField(const Object* args, std::u16string_view name) {
  const Value field = RawField(args, name);
  // Even a plain text argument costs a nesting step. Inside the 41st step the level is already 41,
  // so its arguments come back as the nesting message.
  return ExecStep(field);
}

void cJSONScript::RunCommand(std::u16string_view key, const Value& member, cStringBuilder& out) {
  // This applies to placeholders too: a number, boolean or null as the member's value raises the
  // error whatever the key.
  if (!member.IsText() && !member.IsObject())
    RaiseObjectRequired(u"the value of command " + std::u16string(key));
  const std::u16string word = LCase(key);
  const Object* args = member.IsObject() ? member.AsObject() : nullptr;

  if (word == u"return") {
    if (!member.IsText()) throw RuntimeError(err::TypeMismatch, "Type mismatch: \"return\" needs a text");
    Append(out, member.AsText());
    return;
  }
  // A new command needs its word here and a branch of its own before the last one. Without the
  // first it is written out as a placeholder; without the second it runs as "if".
  const bool isCommand = word == u"alert" || word == u"input" || word == u"switch" || word == u"set" ||
                         word == u"get" || word == u"if";
  if (!isCommand) {
    // A placeholder: its arguments as stored, left for whatever reads the output.
    Append(out, u"<%");
    Append(out, UCase(key));
    Append(out, u"(");
    if (member.IsText()) {
      Append(out, member.AsText());
    } else if (const Dictionary* dict = member.AsDictionary()) {
      // Only the values are written, not their names: {"x": {"a": "p", "b": "q"}} gives
      // <%X(p,q)%>. A list as the member leaves the parentheses empty.
      for (int32_t i = 0; i < dict->Count(); ++i) {
        if (i > 0) Append(out, u",");
        Append(out, TextForm(dict->ItemAt(i)));
      }
    }
    Append(out, u")%>");
    return;
  }
  if (member.IsText()) RaiseObjectRequired(u"the argument object of command " + std::u16string(key));

  if (word == u"alert") {
    // Both fields are evaluated before the box opens, so dialogs nested in them appear first. The
    // command itself adds nothing to the output.
    const std::u16string message = EvalField(args, u"message");
    const std::u16string title = EvalField(args, u"title");
    m_dialogs.MsgBox(message, vbOKOnly | vbInformation, title);
  } else if (word == u"input") {
    const std::u16string prompt = EvalField(args, u"prompt");
    const std::u16string title = EvalField(args, u"title");
    const std::u16string defaultText = EvalField(args, u"default");
    Append(out, m_dialogs.InputBox(prompt, title, defaultText));
  } else if (word == u"switch") {
    // The default runs first and always, also when a case matches later.
    std::u16string choice = EvalField(args, u"default");
    const std::u16string wanted = LCase(EvalField(args, u"case"));
    const Value items = RawField(args, u"items");
    const Collection* list = items.AsCollection();
    if (!list) RaiseObjectRequired(u"the \"items\" list of \"switch\"");
    for (int32_t i = 1; i <= list->Count(); ++i) {
      const Value item = list->Item(i);
      const Dictionary* entry = item.AsDictionary();
      if (!entry) RaiseObjectRequired(u"an element of the \"items\" list of \"switch\"");
      // The item's case is compared as stored, ignoring letter case; a command object there is not
      // run, unlike the "case" of the switch itself. The first match wins, and elements after it
      // are not even checked for being objects.
      if (LCase(TextForm(entry->Item(u"case"))) == wanted) {
        choice = EvalField(entry, u"return");
        break;
      }
    }
    Append(out, choice);
  } else if (word == u"set") {
    const std::u16string name = TextForm(RawField(args, u"name"));
    std::u16string value = EvalField(args, u"value");
    // Stored after the value is evaluated, so a value that sets the same name itself
    // is simply overwritten.
    VariableStore().Item(name, Value(value));
  } else if (word == u"get") {
    const std::u16string name = TextForm(RawField(args, u"name"));
    const Value stored = VariableStore().Item(name);
    std::u16string text = ExecStep(stored);
    // The default depends on the resulting text, so a variable holding the empty text gets it as
    // well.
    if (text.empty()) text = EvalField(args, u"default");
    Append(out, text);
  } else {  // "if"
    const std::u16string value1 = EvalField(args, u"value1");
    const std::u16string value2 = EvalField(args, u"value2");
    // The type is read as stored, not evaluated. An unknown type leaves the decision false and so
    // selects the "false" field.
    const std::u16string type = LCase(TextForm(RawField(args, u"type")));
    bool decision = false;
    // Only "eq" ignores letter case. The other types compare code units, not numbers, so "10" is
    // less than "9" and "B" is less than "a".
    if (type == u"eq")
      decision = LCase(value1) == LCase(value2);
    else if (type == u"gt")
      decision = value1 > value2;
    else if (type == u"lt")
      decision = value1 < value2;
    else if (type == u"gte")
      decision = value1 >= value2;
    else if (type == u"lte")
      decision = value1 <= value2;
    // Only the chosen field is evaluated, so dialogs and assignments in the other one do not
    // happen.
    Append(out, EvalField(args, decision ? u"true" : u"false"));
  }
}

}  // namespace vessa
