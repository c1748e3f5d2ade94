// BatchClipboardWatch: the clipboard's change signal, filtered to share links.
#include "app/BatchClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include "platform/forms/Forms.h"
#include "workflow/LinkFinder.h"

namespace vessa {

// Listens to the clipboard from construction on and hands the share links found in changed text to
// the callback. The signal stays connected while the watch is off; Changed then returns at once.
BatchClipboardWatch::BatchClipboardWatch(std::u16string sharePrefix1, std::u16string sharePrefix2,
                                         LinksFn links, QObject* parent)
    : QObject(parent),
      m_prefix1(std::move(sharePrefix1)),
      m_prefix2(std::move(sharePrefix2)),
      m_links(std::move(links)) {
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &BatchClipboardWatch::Changed);
}

void BatchClipboardWatch::SetOwnText(std::u16string_view text) {
  // Stored before the clipboard is written, because the change signal may arrive during that call
  // and Changed compares the text with m_own.
  m_own = text;
  forms::SetClipboardText(text);
}

void BatchClipboardWatch::Changed() {
  if (!m_enabled) return;
  QString text = QGuiApplication::clipboard()->text();
  if (text.size() > kMaxText) {
    // Cut at the last blank before the bound, so no link is taken half.
    qsizetype cut = text.lastIndexOf(QRegularExpression(QStringLiteral("\\s")), kMaxText);
    // Without a blank before the bound, nothing is kept, since even the first link might be cut.
    text.truncate(cut < 0 ? 0 : cut);
  }
  std::u16string copied = forms::FromQString(text);
  if (copied == m_own) return;
  std::vector<std::u16string> links = FindLinkTexts(copied, m_prefix1, m_prefix2, {.BareCodes = false});
  if (!links.empty() && m_links) m_links(std::move(links));
}

}  // namespace vessa
