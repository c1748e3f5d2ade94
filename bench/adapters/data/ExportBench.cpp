// The record export of 100,000 rows of five columns from SQLite: in process (collected
// as text, and streamed to a sink that drops it), through vessa-cli, and sqlite3 -json
// on the same query and file for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/data/Database.h"
#include "adapters/data/RecordExport.h"
#include "text/Utf.h"

// Times the export of one generated SQLite table by several routes. main builds the database
// first, hands its path to RegisterAll, then runs the benchmarks while the database object is
// still alive, because its destructor deletes the file they read. The in-process benchmarks open
// the file once and repeat the query in the timed loop; the command-line ones start a whole
// process per iteration through RunQuietly. Each reports its rate in rows, from the shared row
// count, so the routes compare directly.
extern char** environ;

namespace {

constexpr int kRows = 100000;
constexpr const char* kQuery = "SELECT id, name, price, note, qty FROM items";

// The database in a folder of its own under the temporary folder; both go when the
// object does.
class BenchDatabase {
 public:
  BenchDatabase() {
    std::string folder = (std::filesystem::temp_directory_path() / "vessa-export-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // folder's real name is known only after this call.
    if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a folder for the bench database");
    m_folder = folder;
    m_path = (m_folder / "items.db").string();
    // Fill opens m_path, so both paths must be set before it runs.
    Fill();
  }
  ~BenchDatabase() {
    // The overload taking an error code does not throw on a failed removal, as a destructor must
    // not.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // A copy would delete the folder while the other object still names it.
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  void Fill() const {
    sqlite3* db = nullptr;
    if (sqlite3_open(m_path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + m_path);
    // BEGIN puts all the inserts into one transaction, which spares a commit per row. If CREATE
    // TABLE fails, sqlite3_exec stops before BEGIN, and the COMMIT below then fails too.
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
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 3, i * 0.25 + 0.01);
      // Row 10 gets a note with quotes and a line break, row 17 gets NULL, and row 170, a multiple
      // of both, gets NULL as well.
      if (i % 17)
        sqlite3_bind_text(insert, 4, note.c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(insert, 4);
      sqlite3_bind_int64(insert, 5, i % 1000);
      sqlite3_step(insert);
      // A statement must be reset before it can be bound again; the old bindings stay, so each row
      // sets all five.
      sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an open statement, so this comes
    // first.
    sqlite3_finalize(insert);
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot fill " + m_path);
  }

  std::filesystem::path m_folder;
  std::string m_path;
};

// Runs a program with its output thrown away; false when it fails.
bool RunQuietly(std::vector<std::string> words) {
  // The pointers lead into the strings of words, which must stay unchanged until the spawn; the
  // list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected, so the program's error messages still show.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // Searches PATH when the name has no slash, which is how plain "sqlite3" is found.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Counts what it is given and keeps nothing.
struct CountingSink final : vessa::RecordSink {
  void Write(std::string_view utf8) override { bytes += utf8.size(); }
  size_t bytes = 0;
};

void RegisterAll(const std::string& path) {
  // The lambda keeps its own copy of the path, since it runs after RegisterAll has returned.
  benchmark::RegisterBenchmark("BM_ExportRecordset", [path](benchmark::State& state) {
    const vessa::Database db = vessa::Database::OpenReadOnly(path);
    size_t bytes = 0;
    for (auto _ : state) {
      // Opened inside the loop, so running the query is part of the time; opening the database is
      // not.
      vessa::Recordset rs = db.OpenRecordset(std::string_view(kQuery));
      const std::u16string text = vessa::ExportRecordset(&rs);
      // Counts UTF-16 units, not bytes.
      bytes = text.size();
      benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["output_chars"] = static_cast<double>(bytes);
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("BM_WriteRecordset", [path](benchmark::State& state) {
    const vessa::Database db = vessa::Database::OpenReadOnly(path);
    size_t bytes = 0;
    for (auto _ : state) {
      vessa::Recordset rs = db.OpenRecordset(std::string_view(kQuery));
      // A new sink each time keeps the count to one export's bytes.
      CountingSink sink;
      vessa::WriteRecordset(rs, sink);
      bytes = sink.bytes;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("BM_ExportDelimitedRecords", [](benchmark::State& state) {
    std::u16string text;
    // Built before timing starts: "id~1~name~item 1~price~1.26~note~plain note number 1~qty~1",
    // then "|" and the next record. No database is needed.
    for (int i = 1; i <= kRows; ++i) {
      if (i > 1) text += u'|';
      const std::u16string n = vessa::ToUtf16(std::to_string(i));
      text += u"id~" + n + u"~name~item " + n + u"~price~" + n + u".26~note~plain note number " + n +
              u"~qty~" + n;
    }
    for (auto _ : state) benchmark::DoNotOptimize(vessa::ExportDelimitedRecords(text));
    state.SetItemsProcessed(state.iterations() * kRows);
  })->Unit(benchmark::kMillisecond);

  // Real time is used because the work happens in a child process, whose processor time is not
  // counted as this one's.
  benchmark::RegisterBenchmark("BM_VessaCliExport",
                               [path](benchmark::State& state) {
                                 for (auto _ : state)
                                   if (!RunQuietly({VESSA_CLI, "export", "--db", path, "--sql", kQuery}))
                                     state.SkipWithError("vessa-cli failed");
                                 state.SetItemsProcessed(state.iterations() * kRows);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::RegisterBenchmark("BM_Sqlite3Json",
                               [path](benchmark::State& state) {
                                 for (auto _ : state)
                                   if (!RunQuietly({"sqlite3", "-json", path, kQuery}))
                                     state.SkipWithError("sqlite3 failed");
                                 state.SetItemsProcessed(state.iterations() * kRows);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Checked before the database is made, so a mistyped option does not cost the filling of it.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    const BenchDatabase database;
    RegisterAll(database.Path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vessa_export_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
