// Clipboard watch for the batch window: while on, share links in newly copied text are
// handed on; other text, and text the window copied itself, is never taken.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

namespace vessa {

class BatchClipboardWatch : public QObject {
 public:
  using LinksFn = std::function<void(std::vector<std::u16string>)>;
  BatchClipboardWatch(std::u16string sharePrefix1, std::u16string sharePrefix2, LinksFn links,
                      QObject* parent = nullptr);

  void SetEnabled(bool on) { m_enabled = on; }
  bool Enabled() const { return m_enabled; }
  /// Puts text on the clipboard without it coming back as copied links.
  void SetOwnText(std::u16string_view text);

  /// Copied text longer than this is looked at only up to here.
  static constexpr qsizetype kMaxText = 1 << 20;

 private:
  void Changed();

  std::u16string m_prefix1, m_prefix2;
  LinksFn m_links;
  bool m_enabled = false;
  std::u16string m_own;  ///< the last text this window put there
};

}  // namespace vessa
