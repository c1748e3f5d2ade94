// The hand-over socket, both ends, and where handed links go.
#include "app/LinkHandOver.h"

#include <QTimer>
#include <cstdio>

#include "app/BatchWindow.h"
#include "app/frmVessa.h"
#include "forms/Forms.h"
#include "text/Utf.h"
#include "workflow/LinkFinder.h"

namespace vessa {

namespace {

constexpr char kTaken = 'k';

}  // namespace

std::string LinkSocketName() {
  return ipc::UserSocketPath("vessa-links");
}

bool HandToRunningInstance(std::u16string_view text, int timeoutMs) {
  const std::string bytes = ToUtf8(text);
  if (bytes.size() > kMaxHandOverBytes) return false;
  return ipc::ExchangeLocal(LinkSocketName(), bytes, timeoutMs) == kTaken;
}

void OpenLinks(frmVessa& window, BatchLauncher& batch, std::u16string_view text) {
  const frmVessaConfig& config = window.Config();
  const std::vector<std::u16string> links =
      FindLinkTexts(text, config.SharePrefix1, config.SharePrefix2, {.BareCodes = true, .Max = 2});
  if (links.empty()) return;
  if (links.size() == 1 && window.ReadLink(links.front())) {
    window.showNormal();
    window.raise();
    window.activateWindow();
    return;
  }
  batch.OpenWith(text);
}

// One connection being read: its socket, the notifier that says it has bytes and the
// deadline; the notifier goes before the socket it watches.
class LinkServer::Connection : public QObject {
 public:
  Connection(ipc::UniqueFd fd, QObject* parent)
      : QObject(parent),
        Fd(std::move(fd)),
        Readable(Fd.Get(), QSocketNotifier::Read, this),
        Reader(kMaxHandOverBytes) {}

  ipc::UniqueFd Fd;
  QSocketNotifier Readable;
  QTimer Deadline;
  ipc::MessageReader Reader;
};

LinkServer::LinkServer(TextFn taken, QObject* parent, int timeoutMs)
    : QObject(parent), m_timeoutMs(timeoutMs), m_taken(std::move(taken)) {}

LinkServer::~LinkServer() {
  ipc::RemoveLocal(m_path, m_listener);
}

bool LinkServer::Listen(const std::string& path) {
  ipc::Listener listener = ipc::ListenLocal(path, kMaxConnections);
  if (!listener.Fd.Valid()) {
    if (!listener.InUseByPeer) std::fprintf(stderr, "vessa: %s\n", listener.Error.c_str());
    return false;
  }
  m_path = path;
  m_listener = std::move(listener);
  m_accepting = std::make_unique<QSocketNotifier>(m_listener.Fd.Get(), QSocketNotifier::Read);
  connect(m_accepting.get(), &QSocketNotifier::activated, this, &LinkServer::Accept);
  return true;
}

void LinkServer::Accept() {
  while (m_open < kMaxConnections) {
    auto [accepted, fd] = ipc::AcceptLocal(m_listener.Fd.Get());
    if (accepted == ipc::Accepted::None) return;
    if (accepted == ipc::Accepted::Refused) continue;
    auto* connection = new Connection(std::move(fd), this);
    ++m_open;
    connection->Deadline.setSingleShot(true);
    connect(&connection->Deadline, &QTimer::timeout, this, [this, connection] { Finish(connection); });
    connection->Deadline.start(m_timeoutMs);
    connect(&connection->Readable, &QSocketNotifier::activated, this, [this, connection] {
      if (connection->Reader.ReadFrom(connection->Fd.Get()) == ipc::MessageReader::State::More) return;
      std::u16string text;
      const bool taken = connection->Reader.Current() == ipc::MessageReader::State::Done;
      if (taken) {
        text = ToUtf16(connection->Reader.Text());
        ipc::SendByte(connection->Fd.Get(), kTaken);
      }
      Finish(connection);
      if (taken && m_taken) m_taken(std::move(text));
    });
  }
  // Full: the rest wait in the backlog until a connection ends.
  m_accepting->setEnabled(false);
}

void LinkServer::Finish(Connection* connection) {
  if (!connection->Readable.isEnabled()) return;  // finished already
  connection->Readable.setEnabled(false);
  connection->Deadline.stop();
  connection->Fd = ipc::UniqueFd();
  connection->deleteLater();
  --m_open;
  m_accepting->setEnabled(true);
}

}  // namespace vessa
