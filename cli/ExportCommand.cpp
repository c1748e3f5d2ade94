// vessa-cli export: the record export of a query's rows, or of a delimited text.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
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

// Messages quote the engine, which quotes names from the file: control characters
// (C0, DEL and C1) are shown as escapes, never sent to the terminal.
std::string Visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f) {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      out += {'\\', 'u', '0', '0', kHex[next >> 4], kHex[next & 15]};
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vessa-cli export: %s\n", Visible(message).c_str());
  return 1;
}

// Standard output that cannot take what is written to it.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The export goes straight to standard output, piece by piece, as it is made.
class StandardOutput final : public RecordSink {
 public:
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw OutputError(std::string("cannot write the output: ") + std::strerror(n < 0 ? errno : EIO));
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
};

std::string Describe(const RuntimeError& e) {
  // The engine's own failures carry their message; the system's errors their number.
  if (e.Number() == adErrProvider) return e.Description();
  return "run-time error " + std::to_string(e.Number()) + ": " + e.Description();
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

  StandardOutput out;
  try {
    if (delimited) {
      out.Write(ToUtf8(ExportDelimitedRecords(ToUtf16(delimited))));
      return 0;
    }
    Recordset rs = Database::OpenReadOnly(db).OpenRecordset(std::string_view(sql));
    try {
      WriteRecordset(rs, out);
    } catch (const RuntimeError& e) {
      return Fail("the export failed: " + Describe(e));
    }
    return 0;
  } catch (const RuntimeError& e) {
    return Fail(Describe(e));
  } catch (const OutputError& e) {
    return Fail(e.what());
  } catch (const std::bad_alloc&) {
    return Fail(Describe(RuntimeError(err::OutOfMemory)));
  }
}

}  // namespace vessa::cli
