// The record export of 100,000 rows of five columns from SQLite: in process, through
// vessa-cli, and sqlite3 -json on the same query and file for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "json/RecordExport.h"
#include "platform/Database.h"
#include "text/Utf.h"

// Times the same table's export in process and through two command-line programs, plus the export
// of delimited text held in memory. The benchmarks register themselves through macros before main
// starts, so the database is not built up front: BenchDatabase makes it on the first call and
// returns the same path afterwards. A run filtered to the delimited benchmark therefore never
// creates it. The command-line benchmarks pass that path to a new process per iteration.
extern char** environ;

namespace {

constexpr int kRows = 100000;
constexpr const char* kQuery = "SELECT id, name, price, note, qty FROM items";

// The database, made once per run in the temporary folder.
const std::string& BenchDatabase() {
  // A local static is initialised once, however often the library calls the benchmark functions to
  // settle on an iteration count.
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / ("vessa-export-bench-" + std::to_string(getpid()) + ".db"))
            .string();
    // A file left under the same process id would already hold the table, and CREATE TABLE would
    // fail. Removing a file that is not there is no error.
    std::filesystem::remove(p);
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE items (id INTEGER, name TEXT, price REAL, note TEXT, qty INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      const std::string name = "item " + std::to_string(i);
      // Every tenth note needs escapes; some are NULL.
      const std::string note =
          i % 10 ? "plain note number " + std::to_string(i) : "say \"hi\"\n{" + std::to_string(i) + "}";
      sqlite3_bind_int64(insert, 1, i);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text during the call.
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      // Row 1 costs 0.26 and row 3 costs 0.76, so the export has to write fractions.
      sqlite3_bind_double(insert, 3, i * 0.25 + 0.01);
      if (i % 17)
        sqlite3_bind_text(insert, 4, note.c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(insert, 4);
      // Stays within 0 to 999: row 1000 gets 0 and row 1001 gets 1.
      sqlite3_bind_int64(insert, 5, i % 1000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::atexit([] { std::filesystem::remove(BenchDatabase()); });
    return p;
  }();
  return path;
}

// Runs a program with its output thrown away; false when it fails.
bool RunQuietly(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // Waits for the child, so the caller's timing covers its whole run and no finished process is
  // left behind.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ExportRecordset(benchmark::State& state) {
  // Outside the loop, so neither making the database nor opening it is timed here.
  const vessa::Database db = vessa::Database::OpenReadOnly(BenchDatabase());
  size_t bytes = 0;
  for (auto _ : state) {
    vessa::Recordset rs = db.OpenRecordset(std::string_view(kQuery));
    // The conversion to UTF-8 is inside the timed part, and the size reported below is in UTF-8
    // bytes.
    const std::string text = vessa::ToUtf8(vessa::ExportRecordset(&rs));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportRecordset)->Unit(benchmark::kMillisecond);

void BM_ExportDelimitedRecords(benchmark::State& state) {
  std::u16string text;
  for (int i = 1; i <= kRows; ++i) {
    // The separator goes between records only, so the text neither starts nor ends with one.
    if (i > 1) text += u'|';
    const std::u16string n = vessa::ToUtf16(std::to_string(i));
    text +=
        u"id~" + n + u"~name~item " + n + u"~price~" + n + u".26~note~plain note number " + n + u"~qty~" + n;
  }
  for (auto _ : state) benchmark::DoNotOptimize(vessa::ExportDelimitedRecords(text));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExportDelimitedRecords)->Unit(benchmark::kMillisecond);

void BM_VessaCliExport(benchmark::State& state) {
  for (auto _ : state)
    if (!RunQuietly({VESSA_CLI, "export", "--db", BenchDatabase(), "--sql", kQuery}))
      state.SkipWithError("vessa-cli failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}
// Wall-clock time also decides how many iterations run; this process mostly waits, so its own
// processor time would be far too small a measure.
BENCHMARK(BM_VessaCliExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3Json(benchmark::State& state) {
  // Includes starting the program and opening the file, as the vessa-cli benchmark does, so these
  // two compare with each other more closely than with the in-process one.
  for (auto _ : state)
    if (!RunQuietly({"sqlite3", "-json", BenchDatabase(), kQuery})) state.SkipWithError("sqlite3 failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sqlite3Json)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
