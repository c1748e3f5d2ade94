// vessa-cli export: the record export of a query's rows, or of a delimited text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "json/RecordExport.h"
#include "platform/Database.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

constexpr const char* kUsage =
    "usage: vessa-cli export --db FILE --sql QUERY\n"
    "       vessa-cli export --delimited TEXT\n"
    "Writes the records as JSON to standard output: the rows of one SQL query run on the\n"
    "database FILE (opened read-only), or the records of TEXT written as\n"
    "name~value~name~value|name~value...\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "vessa-cli export: %s\n", message.c_str());
  return 1;
}

int Write(const std::u16string& text) {
  const std::string bytes = ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  if (std::fflush(stdout) != 0) return Fail(std::string("cannot write the output: ") + std::strerror(errno));
  return 0;
}

}  // namespace

int RunExport(int argc, char** argv) {
  const char* db = nullptr;
  const char* sql = nullptr;
  const char* delimited = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const char** target = !std::strcmp(arg, "--db")          ? &db
                          : !std::strcmp(arg, "--sql")       ? &sql
                          : !std::strcmp(arg, "--delimited") ? &delimited
                                                             : nullptr;
    if (!target || i + 1 >= argc || *target) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    *target = argv[++i];
  }
  const bool query = db && sql;
  if (query == (delimited != nullptr) || (!query && (db || sql))) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  try {
    if (delimited) return Write(ExportDelimitedRecords(ToUtf16(delimited)));
    Recordset rs = Database::OpenReadOnly(db).OpenRecordset(std::string_view(sql));
    const std::u16string text = ExportRecordset(&rs);
    if (text.empty()) {
      const std::string& why = rs.LastEngineError();
      return Fail("the export failed" + (why.empty() ? std::string() : ": " + why));
    }
    return Write(text);
  } catch (const RuntimeError& e) {
    // The engine's own failures carry their message; the system's errors their number.
    if (e.Number() == adErrProvider) return Fail(e.Description());
    return Fail("run-time error " + std::to_string(e.Number()) + ": " + e.Description());
  }
}

}  // namespace vessa::cli
