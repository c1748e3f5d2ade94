// cJSONScript: outputs, dialogs and their order, variables, nesting, run-time errors.
#include <gtest/gtest.h>

#include "json/Collection.h"
#include "script/cJSONScript.h"
#include "tests/support/RecordingDialogs.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using test::RecordingDialogs;

// Runs script texts through the interpreter and compares the output text, the log of dialog boxes,
// the variables left behind and the run-time error numbers with fixed expectations. The fixture
// joins one interpreter to one recording dialogs object, so a test queues its answers first, runs
// the script and reads the log afterwards. The output table builds a new interpreter for each row,
// while the error table keeps the fixture's one, to show that an error leaves it usable. Many
// tests also check that the nesting level is back at 0 after a run, an error included.
struct OutputCase {
  const char* script;
  const char16_t* output;
};

class ScriptTest : public ::testing::Test {
 protected:
  std::u16string Run(std::string_view script) { return m_script.Eval(ToUtf16(script)); }
  // Gives 0 when nothing is raised, so a row that wrongly succeeds shows up as a mismatch. The
  // output is dropped, and exceptions of other types go on to the test framework.
  int ErrorOf(std::string_view script) {
    try {
      Run(script);
    } catch (const RuntimeError& e) {
      return e.Number();
    }
    return 0;
  }

  // Declared before the interpreter, which is built with it: members are constructed in this order
  // and destroyed in reverse.
  RecordingDialogs m_dialogs;
  cJSONScript m_script{m_dialogs};
};

TEST_F(ScriptTest, Outputs) {
  const OutputCase cases[] = {
      {"[]", u""},
      {"{}", u""},
      {"[{}]", u""},
      {"['a', null, 'b']", u"anullb"},
      {"[[1, -2, 2.5, 1e21, true, false, null]]", u"1-22.51e+21truefalsenull"},
      // placeholders: the word in upper case, the arguments as stored
      {"[{x: '1'}]", u"<%X(1)%>"},
      {"[{foo: {a: 1, b: 2}}]", u"<%FOO(1,2)%>"},
      {"[{foo: [1]}]", u"<%FOO()%>"},
      {"[{foo: {a: 1.5, b: true, c: 'x,y'}}]", u"<%FOO(1.5,true,x,y)%>"},
      {"[{x: '1', y: '2'}, {z: {}}]", u"<%X(1)%><%Y(2)%><%Z()%>"},
      {"[{return: '{get: 1}'}]", u"{get: 1}"},
      {"[{RETURN: 'a'}, {Return: 'b'}]", u"ab"},
      // if: texts compared as texts, "eq" without letter case
      {"[{if: {value1: '10', value2: '9', type: 'gt', true: 'y', false: 'n'}}]", u"n"},
      {"[{if: {value1: '10', value2: '9', type: 'LT', true: 'y', false: 'n'}}]", u"y"},
      {"[{if: {value1: 'ABC', value2: 'abc', type: 'eq', true: 'y', false: 'n'}}]", u"y"},
      {"[{if: {value1: 'ABC', value2: 'abc', type: 'gte', true: 'y', false: 'n'}}]", u"n"},
      {"[{if: {value1: 'a', value2: 'a', type: 'lte', true: 'y', false: 'n'}}]", u"y"},
      {"[{if: {value1: 'a', value2: 'a', type: 'gte', true: 'y', false: 'n'}}]", u"y"},
      {"[{if: {value1: 'a', value2: 'a', type: 'gt', true: 'y', false: 'n'}}]", u"n"},
      {"[{if: {value1: 'a', value2: 'a', type: 'lt', true: 'y', false: 'n'}}]", u"n"},
      {"[{if: {value1: 'a', value2: 'a', type: 'xx', true: 'y', false: 'n'}}]", u"n"},
      {"[{if: {value1: 'a', value2: 'a', true: 'y', false: 'n'}}]", u"n"},
      {"[{if: {value1: 'a', value2: 'b', type: 'eq', true: 'y'}}]", u""},
      {"[{if: {value1: '\u00C4\u0416', value2: '\u00E4\u0436', type: 'eq', true: 'y', false: 'n'}}]", u"y"},
      {"[{if: {value1: {return: 'x'}, value2: ['x'], type: 'eq', true: {foo: 'bar'}, false: 'n'}}]",
       u"<%FOO(bar)%>"},
      // switch: the first matching case, else the default
      {"[{switch: {case: 'B', default: 'd', items: [{case: 'a', return: '1'}, {case: 'b', return: '2'}, "
       "{case: 'b', return: '3'}]}}]",
       u"2"},
      {"[{switch: {case: 'c', default: 'd', items: [{case: 'a', return: '1'}, {case: 'b', return: '2'}]}}]",
       u"d"},
      {"[{switch: {case: '1', items: [{case: 1, return: 'one'}]}}]", u"one"},
      {"[{switch: {case: '', items: [{return: 'none'}]}}]", u"none"},
      {"[{switch: {case: 'a', items: [{case: 'a', return: 'x'}, 5]}}]", u"x"},
      // variables
      {"[{set: {name: 'n', value: 'v'}}, {get: {name: 'n'}}]", u"v"},
      {"[{get: {name: 'zz', default: 'd'}}]", u"d"},
      {"[{set: {name: 'e', value: ''}}, {get: {name: 'e', default: 'd'}}]", u"d"},
      {"[{set: {name: 'N', value: '1'}}, {set: {name: 'n', value: '2'}}, {get: {name: 'N'}}, {get: {name: "
       "'n'}}]",
       u"12"},
      {"[{set: {name: 'n', value: 'a'}}, {set: {name: 'n', value: [{get: {name: 'n'}}, 'b']}}, {get: {name: "
       "'n'}}]",
       u"ab"},
      {"[{set: {name: 1, value: 'one'}}, {get: {name: '1'}}]", u"one"},
      // a value that sets its own variable: the outer store wins
      {"[{set: {name: 'n', value: [{set: {name: 'n', value: 'inner'}}, 'outer']}}, {get: {name: 'n'}}]",
       u"outer"},
  };
  for (const OutputCase& c : cases) {
    // A new interpreter per row, so a variable such as 'n' set by one row is not there for the
    // next. The dialogs are shared, which lets one check after the loop cover all rows.
    cJSONScript script(m_dialogs);
    try {
      EXPECT_EQ(script.Eval(ToUtf16(c.script)), c.output) << c.script;
    } catch (const RuntimeError& e) {
      // Recorded without leaving the loop, so one raising row does not hide the results of those
      // after it.
      ADD_FAILURE() << c.script << ": error " << e.Number() << " " << e.Description();
    }
    EXPECT_EQ(script.NestingLevel(), 0) << c.script;
  }
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
}

TEST_F(ScriptTest, DialogsShowInTheOrderOfTheScript) {
  // Two answers for three input boxes: 'p' takes "typed", 'inner' takes "T", and 'title?' finds
  // the queue empty and gets an empty text. That is why the last box has the message T and no
  // title.
  m_dialogs.Answers = {u"typed", u"T"};
  EXPECT_EQ(Run("[{Alert: {title: 't', message: 'm'}}, {input: {prompt: 'p'}, alert: {message: 'x'}}, "
                "{ALERT: {message: {input: {prompt: 'inner'}}, title: {input: {prompt: 'title?'}}}}]"),
            u"typed");
  // Both input boxes inside the last alert come before its own entry, as its arguments are worked
  // out before it opens.
  EXPECT_EQ(m_dialogs.Log, (std::vector<std::string>{"msg(64|t|m)", "input(|p|)", "msg(64||x)",
                                                     "input(|inner|)", "input(|title?|)", "msg(64||T)"}));
}

TEST_F(ScriptTest, InputBoxShowsPromptTitleAndDefault) {
  m_dialogs.Answers = {u"42"};
  // The default is a command itself: 'x' was never set, so the get falls back to '18', and that
  // reaches the box.
  EXPECT_EQ(Run("[{input: {prompt: 'Age?', title: 'Form', default: {get: {name: 'x', default: '18'}}}}]"),
            u"42");
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{"input(Form|Age?|18)"});
}

TEST_F(ScriptTest, OnlyChosenBranchesRunButTheSwitchDefaultAlwaysDoes) {
  EXPECT_EQ(Run("[{if: {value1: 'a', value2: 'b', type: 'eq', true: {alert: {message: 'yes'}}, "
                "false: {alert: {message: 'no'}}}}]"),
            u"");
  // The default's alert shows although 'b' matches, and its text is not part of the output. The
  // second 'b' item comes after the match, so its alert must not show.
  EXPECT_EQ(Run("[{switch: {case: 'b', default: {alert: {message: 'default'}}, items: ["
                "{case: 'a', return: {alert: {message: 'a'}}}, {case: 'b', return: 'B'}, "
                "{case: 'b', return: {alert: {message: 'later'}}}]}}]"),
            u"B");
  EXPECT_EQ(m_dialogs.Log, (std::vector<std::string>{"msg(64||no)", "msg(64||default)"}));
}

TEST_F(ScriptTest, VariablesOutliveOneEval) {
  // There is no collection before the first set, so callers have to expect a null pointer here.
  EXPECT_EQ(m_script.Variables(), nullptr);
  Run("[{set: {name: 'who', value: 'me'}}]");
  ASSERT_NE(m_script.Variables(), nullptr);
  // Names differ by letter case: 'who' gives "me", while 'Who' is unknown and gives its default
  // "?".
  EXPECT_EQ(Run("[{get: {name: 'who'}}, {get: {name: 'Who', default: '?'}}]"), u"me?");
  // Still one variable, so reading an unknown name with a default stores nothing.
  EXPECT_EQ(m_script.Variables()->Count(), 1);
}

TEST_F(ScriptTest, UnparsableScriptShowsTheParserError) {
  // A parser error does not raise: the caller gets an empty text and the message goes to a box.
  EXPECT_EQ(Run("x"), u"");
  EXPECT_EQ(Run("[{\"a\" 'b'}]"), u"");  // parsed, but with a message
  ASSERT_EQ(m_dialogs.Log.size(), 2u);
  EXPECT_EQ(m_dialogs.Log[0], "msg(48|Parser Error|Invalid JSON)");
  // Searching backwards from position 0 makes this a test of the beginning only, so what follows
  // the line break stays open. Position 7 counts from 1 and is the quote that opens 'b'.
  EXPECT_EQ(m_dialogs.Log[1].rfind("msg(48|Parser Error|Invalid Key at position 7 : a\r\n", 0), 0u)
      << m_dialogs.Log[1];
}

// Puts depth lists around the text, inside the script's own list, so depth 40 writes 41 opening
// brackets. The text goes in unescaped and must not hold a single quote.
std::u16string NestedLists(int depth, std::u16string_view text) {
  std::u16string s = u"[";
  for (int i = 0; i < depth; ++i) s += u"[";
  s += u"'" + std::u16string(text) + u"'";
  for (int i = 0; i < depth; ++i) s += u"]";
  return s + u"]";
}

// The limit lies between 40 and 41 inner lists. In the last case NestedLists(40) brings its own
// outer brackets into another list, which makes 41 inner lists and so goes over.
TEST_F(ScriptTest, NestingStopsAfter41Steps) {
  EXPECT_EQ(m_script.Eval(NestedLists(40, u"deep")), u"deep");
  EXPECT_EQ(m_script.NestingLevel(), 0);
  // Going too deep is no run-time error: the message comes back as ordinary output, and the level
  // must still unwind to 0.
  EXPECT_EQ(m_script.Eval(NestedLists(41, u"deep")), u"ERROR: Nesting level exceeded.");
  EXPECT_EQ(m_script.NestingLevel(), 0);
  // The enclosing steps go on with the message as a text.
  EXPECT_EQ(m_script.Eval(u"['<', " + NestedLists(40, u"x") + u", '>']"),
            u"<ERROR: Nesting level exceeded.>");
}

// A text that would grow past the bound raises run-time error 7 wherever it grows, the
// interpreter stays usable, and a text at the bound is still made.
TEST_F(ScriptTest, TextsPastTheBoundRunOutOfMemory) {
  m_script.SetMaxTextLength(8);
  // Left without its closing bracket so that each use can append further commands. It starts by
  // setting 'x' to 'abcd' again, so an earlier run does not affect it.
  const std::string doubled =
      "[{set: {name: 'x', value: 'abcd'}}, {set: {name: 'x', value: [{get: {name: 'x'}}, {get: {name: "
      "'x'}}]}}";
  // Twice four characters is 8, exactly the bound, and still allowed.
  EXPECT_EQ(Run(doubled + ", {get: {name: 'x'}}]"), u"abcdabcd");
  const char* cases[] = {
      "['abcd', 'efgh', 'i']",            // the script's own output
      "[['abcd', 'efgh', 'i']]",          // a list's output
      "[{foo: {a: 'abcd', b: 'efgh'}}]",  // a placeholder
      "[{return: '123456789'}]",          // a literal
  };
  for (const char* script : cases) EXPECT_EQ(ErrorOf(script), err::OutOfMemory) << script;
  // Doubling once more would need 16 characters; here the text grows inside a variable's value.
  EXPECT_EQ(ErrorOf(doubled + ", {set: {name: 'x', value: [{get: {name: 'x'}}, {get: {name: 'x'}}]}}]"),
            err::OutOfMemory);
  EXPECT_EQ(m_script.NestingLevel(), 0);
  // After five errors the same interpreter still makes a text of exactly 8.
  EXPECT_EQ(Run("['abcd', 'efgh']"), u"abcdefgh");
}

TEST_F(ScriptTest, ExecCommandOfScalars) {
  EXPECT_EQ(m_script.ExecCommand(Value(1.5)), u"1.5");
  EXPECT_EQ(m_script.ExecCommand(Value(-7)), u"-7");
  // 2 to the power of 40 does not fit in 32 bits, so this shows that the digits are not cut or
  // turned into an exponent.
  EXPECT_EQ(m_script.ExecCommand(Value::Int64(int64_t{1} << 40)), u"1099511627776");
  EXPECT_EQ(m_script.ExecCommand(Value(true)), u"true");
  EXPECT_EQ(m_script.ExecCommand(Value::Null()), u"null");
  // Unlike null, which prints its word, an empty value and Nothing give no text.
  EXPECT_EQ(m_script.ExecCommand(Value()), u"");
  EXPECT_EQ(m_script.ExecCommand(Value::Nothing()), u"");
  // A text comes back as it is, even when it looks like a script; the empty log below confirms
  // that no alert ran.
  EXPECT_EQ(m_script.ExecCommand(Value(u"{alert: {}}")), u"{alert: {}}");
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
}

TEST_F(ScriptTest, RunTimeErrorsReachTheCallerAndLeaveItUsable) {
  struct Case {
    const char* script;
    int error;
  } cases[] = {
      {"[1]", err::ObjectRequired},
      {"[true]", err::ObjectRequired},
      {"[1.5]", err::ObjectRequired},
      {"{a: 'x'}", err::ObjectRequired},
      {"[{a: 1}]", err::ObjectRequired},
      {"[{a: false}]", err::ObjectRequired},
      {"[{a: null}]", err::ObjectRequired},
      {"[{alert: 'x'}]", err::ObjectRequired},
      {"[{get: 'x'}]", err::ObjectRequired},
      {"[{return: {}}]", err::TypeMismatch},
      {"[{return: ['x']}]", err::TypeMismatch},
      {"[{switch: {case: 'a'}}]", err::ObjectRequired},
      {"[{switch: {case: 'a', items: 'a'}}]", err::ObjectRequired},
      {"[{switch: {case: 'a', items: {case: 'a'}}}]", err::ObjectRequired},
      {"[{switch: {case: 'a', items: ['a']}}]", err::ObjectRequired},
      {"[{foo: {a: null}}]", 94},
      {"[{foo: {a: [1]}}]", err::TypeMismatch},
      // deep inside nested steps, the level still comes back to 0
      {"[[[[{if: {value1: [[{x: 1}]]}}]]]]", err::ObjectRequired},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.script), c.error) << c.script;
    EXPECT_EQ(m_script.NestingLevel(), 0) << c.script;
    // Runs after each error on the same interpreter, so state left behind by one row would show
    // here, next to the script that caused it.
    EXPECT_EQ(Run("[[['ok']]]"), u"ok") << "after " << c.script;
  }
  // Run-time errors go to the caller only; unlike parser errors they open no box.
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
}

}  // namespace
}  // namespace vessa
