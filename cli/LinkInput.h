// The inputs of the commands that resolve links: the arguments and the lines of standard
// input, each text's links an input of its own, fed to the resolver on a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/Utf.h"
#include "workflow/LinkFinder.h"
#include "workflow/Resolver.h"
#include "workflow/Settings.h"

namespace vessa::cli {

/// Longest input line taken; a longer one fails as an input.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
/// Inputs read ahead of the output, at most.
constexpr std::size_t kReadAhead = 4096;

/// The settings of a command that resolves links: the file given (or the default one),
/// its warnings on standard error, and --api-host over its host. Nullopt with status set
/// (after the message) when the file cannot be read or the host is not one; from, when
/// given, is set to the file's path.
std::optional<Settings> CommandSettings(const char* program, const std::optional<std::string>& settingsPath,
                                        const std::optional<std::string>& apiHost, int& status,
                                        std::string* from = nullptr);

// Reads one line of standard input without its line break; false at the end of input.
// A line longer than kMaxLineBytes is read to its end and comes back empty, too long set.
bool ReadLine(std::string& line, bool& tooLong);

// Feeds the resolver from the arguments and standard input on a thread of its own, so
// each input starts as soon as it arrives; stays at most kReadAhead inputs ahead of the
// output.
class InputFeeder {
 public:
  InputFeeder(Resolver& resolver, const Settings& settings, std::vector<std::string> inputs,
              std::optional<std::u16string> demoLink)
      : m_resolver(resolver),
        m_prefix1(settings.SharePrefix1),
        m_prefix2(settings.SharePrefix2),
        m_inputs(std::move(inputs)),
        m_demoLink(std::move(demoLink)) {
    m_thread = std::thread([this] {
      // An exception leaving this thread would end the program: reading stops instead,
      // and what was submitted still resolves.
      try {
        Feed();
      } catch (...) {
        m_readFailed = true;
      }
      m_resolver.Finish();
    });
  }
  ~InputFeeder() { m_thread.join(); }

  /// Whether reading the inputs stopped on a failure (memory ran out); known once
  /// Resolver::Next has given its last result.
  bool ReadFailed() const { return m_readFailed; }

  /// One more result has been printed.
  void Printed() {
    {
      std::lock_guard lock(m_mutex);
      ++m_printed;
    }
    m_room.notify_one();
  }
  /// The text of the input at index when it held no link or pick code, if it did not.
  std::optional<std::u16string> Unlinked(std::size_t index) {
    std::lock_guard lock(m_mutex);
    auto it = m_unlinked.find(index);
    if (it == m_unlinked.end()) return std::nullopt;
    std::u16string text = std::move(it->second);
    m_unlinked.erase(it);
    return text;
  }
  /// Why the input at index failed before its query (a line too long), if it did.
  std::optional<std::string> Note(std::size_t index) {
    std::lock_guard lock(m_mutex);
    auto it = m_notes.find(index);
    if (it == m_notes.end()) return std::nullopt;
    std::string note = std::move(it->second);
    m_notes.erase(it);
    return note;
  }

 private:
  void Submit(std::u16string input, std::optional<std::string> note = std::nullopt,
              std::optional<std::u16string> unlinked = std::nullopt) {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_submitted - m_printed < kReadAhead; });
    if (note) m_notes.emplace(m_submitted, std::move(*note));
    if (unlinked) m_unlinked.emplace(m_submitted, std::move(*unlinked));
    ++m_submitted;
    lock.unlock();
    m_resolver.Submit(std::move(input));
  }

  // The links and bare pick codes of one argument or line, each an input of its own; a
  // text with none is reported as it stands, with no query.
  void SubmitLinksOf(std::string_view text) {
    std::u16string utf16 = ToUtf16(text);
    std::vector<std::u16string> links = FindLinkTexts(utf16, m_prefix1, m_prefix2);
    if (links.empty()) Submit(u"", std::nullopt, std::move(utf16));
    for (std::u16string& link : links) Submit(std::move(link));
  }

  void FeedStandardInput() {
    std::string line;
    bool tooLong;
    for (std::size_t number = 1; ReadLine(line, tooLong); ++number) {
      if (tooLong)
        Submit(u"", "line " + std::to_string(number) + " of standard input is longer than " +
                        std::to_string(kMaxLineBytes) + " bytes");
      else if (line.find_first_not_of(" \t") != std::string::npos)  // blank lines are skipped
        SubmitLinksOf(line);
    }
  }

  void Feed() {
    if (m_inputs.empty()) {
      FeedStandardInput();
    } else {
      bool stdinRead = false;
      for (const std::string& input : m_inputs) {
        if (input != "-") {
          SubmitLinksOf(input);
        } else if (!stdinRead) {
          stdinRead = true;
          FeedStandardInput();
        }
      }
    }
    if (m_demoLink && m_submitted == 0) Submit(*m_demoLink);
  }

  Resolver& m_resolver;
  std::u16string m_prefix1, m_prefix2;
  std::vector<std::string> m_inputs;
  std::optional<std::u16string> m_demoLink;
  std::mutex m_mutex;
  std::condition_variable m_room;
  std::size_t m_submitted = 0, m_printed = 0;
  std::map<std::size_t, std::string> m_notes;
  std::map<std::size_t, std::u16string> m_unlinked;
  std::atomic<bool> m_readFailed{false};
  std::thread m_thread;
};

}  // namespace vessa::cli
