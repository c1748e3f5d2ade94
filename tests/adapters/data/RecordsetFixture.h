// Test databases: a fresh SQLite file per fixture, filled through bound parameters.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>

namespace vessa::test {

// Creates a SQLite file for the life of one object and fills it through bound parameters. The
// process id and a counter in the name keep objects and parallel test processes apart. Run
// prepares, binds, steps and finalizes in one call on a connection that stays open, so BEGIN and
// COMMIT in separate calls enclose the calls between them.
struct Blob {
  std::string bytes;
};
using Param = std::variant<std::nullptr_t, int64_t, double, std::string, Blob>;

/// A database file in the test's temporary folder, removed with the object.
class TempDatabase {
 public:
  TempDatabase() {
    static std::atomic<int> serial{0};
    m_path =
        ::testing::TempDir() + "vessa-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".db";
    // A file left by an earlier process with the same id would bring its old tables along.
    std::filesystem::remove(m_path);
    if (sqlite3_open(m_path.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("cannot create " + m_path);
  }
  ~TempDatabase() {
    sqlite3_close(m_db);
    std::filesystem::remove(m_path);
  }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  const std::string& Path() const { return m_path; }

  /// Runs one statement with its parameters bound in order.
  void Run(const std::string& sql, std::initializer_list<Param> params = {}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) Fail(sql);
    int i = 0;
    for (const Param& p : params) {
      // SQLite numbers parameters from 1, so the index is raised before the first bind.
      ++i;
      if (const auto* v = std::get_if<int64_t>(&p))
        sqlite3_bind_int64(stmt, i, *v);
      else if (const auto* d = std::get_if<double>(&p))
        sqlite3_bind_double(stmt, i, *d);
      else if (const auto* s = std::get_if<std::string>(&p))
        sqlite3_bind_text(stmt, i, s->data(), int(s->size()), SQLITE_TRANSIENT);
      else if (const auto* b = std::get_if<Blob>(&p))
        sqlite3_bind_blob(stmt, i, b->bytes.data(), int(b->bytes.size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(stmt, i);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    // Finalize returns the error of a failed last step, so the loop above can simply stop at
    // anything that is not a row.
    const int rc = sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) Fail(sql);
  }

 private:
  [[noreturn]] void Fail(const std::string& sql) {
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
  }

  std::string m_path;
  sqlite3* m_db = nullptr;
};

}  // namespace vessa::test
