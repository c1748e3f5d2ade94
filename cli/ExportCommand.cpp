// vessa-cli export: the record export of a query's rows, or of a delimited text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "adapters/data/Database.h"
#include "adapters/data/RecordExport.h"
#include "cli/CommandLine.h"
#include "cli/JsonRows.h"
#include "cli/TerminalText.h"
#include "platform/os/Process.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

constexpr char kProgram[] = "vessa-cli export";
constexpr OptionSyntax kOptions[] = {
    {"db", 0, "FILE", "the SQLite database to read (opened read-only)"},
    {"sql", 0, "QUERY", "the one SQL query whose rows are written"},
    {"delimited", 0, "TEXT", "records packed as name~value~name~value|name~value..."},
    {"format", 0, "F",
     "record (the default): the record JSON text; json: a JSON array of objects with typed values; jsonl: "
     "one "
     "such object a line (json and jsonl with --db and --sql)"},
};
constexpr CommandSyntax kSyntax{
    kProgram,
    "[--format F] --db FILE --sql QUERY | --delimited TEXT",
    "Writes the records as JSON to standard output: the rows of one SQL query run on the database FILE, "
    "or the records of a packed TEXT. With --format json or jsonl, integers and reals are numbers, NULL is "
    "null and blobs are base64 texts, for tools such as jq.\n",
    kOptions,
    0,
};

// Messages quote the engine, which quotes names from the file: control characters are
// shown as escapes, never sent to the terminal.
int Fail(const std::string& message, int status = kExitFailed) {
  std::fprintf(stderr, "%s: %s\n", kProgram, VisibleText(message).c_str());
  return status;
}

// Standard output that cannot take what is written to it.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The export goes straight to standard output, piece by piece, as it is made.
class StandardOutput final : public RecordSink {
 public:
  void Write(std::string_view bytes) override {
    const int error = WriteStandardOutput(bytes);
    if (FailedOnClosedPipe(stdout, error)) EndOnClosedPipe();
    if (error) throw OutputError(std::string("cannot write the output: ") + std::strerror(error));
  }
};

std::string Describe(const RuntimeError& e) {
  // The engine's own failures carry their message; the system's errors their number.
  if (e.Number() == adErrProvider) return e.Description();
  return RuntimeErrorText(e.Number(), e.Description());
}

}  // namespace

int RunExport(int argc, char** argv) {
  int status = kExitOk;
  const std::optional<ParsedArguments> args = ParseArguments(kSyntax, argc, argv, status);
  if (!args) return status;
  const std::optional<std::string> db = args->Value("db"), sql = args->Value("sql"),
                                   delimited = args->Value("delimited");
  if (delimited && (db || sql)) return UsageError(kProgram, "--delimited excludes --db and --sql");
  if (!delimited && !(db && sql))
    return UsageError(kProgram,
                      db || sql ? "--db and --sql go together" : "give --db and --sql, or --delimited");
  // The record text unless a JSON layout is asked for.
  std::optional<JsonRowsLayout> layout;
  if (const std::optional<std::string> format = args->Value("format"); format && *format != "record") {
    if (*format != "json" && *format != "jsonl")
      return UsageError(kProgram, "--format must be record, json or jsonl");
    if (delimited) return UsageError(kProgram, "--format " + *format + " needs --db and --sql");
    layout = *format == "json" ? JsonRowsLayout::Array : JsonRowsLayout::Lines;
  }

  StandardOutput out;
  try {
    if (delimited) {
      out.Write(ToUtf8(ExportDelimitedRecords(ToUtf16(*delimited))));
      return 0;
    }
    std::optional<Database> database;
    try {
      database = Database::OpenReadOnly(*db);
    } catch (const RuntimeError& e) {
      // A database that cannot be opened is an input file that cannot be read.
      if (e.Number() == adErrProvider) return Fail(e.Description(), kExitUsage);
      throw;
    }
    Recordset rs = database->OpenRecordset(std::string_view(*sql));
    try {
      layout ? WriteJsonRows(rs, *layout, out) : WriteRecordset(rs, out);
    } catch (const RuntimeError& e) {
      // What went out before the failure stays on standard output: say it is cut short.
      return Fail("output incomplete: " + Describe(e));
    }
    return 0;
  } catch (const RuntimeError& e) {
    return Fail(Describe(e));
  } catch (const OutputError& e) {
    return Fail(e.what());
  }
}

}  // namespace vessa::cli
