// The hand-over socket, both ends, and where handed links go.
#include "app/LinkHandOver.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <memory>

#include "app/BatchWindow.h"
#include "app/frmVessa.h"
#include "platform/forms/Forms.h"
#include "text/Utf.h"
#include "workflow/LinkFinder.h"

namespace vessa {

namespace {

constexpr char kTaken = 'k';

// Whether a window answers on the socket.
bool Answers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  return probe.waitForConnected(500);
}

}  // namespace

QString LinkSocketName() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
    return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("vessa-links"));
  return QDir::temp().filePath(QStringLiteral("vessa-links-%1").arg(::getuid()));
}

bool HandToRunningInstance(std::u16string_view text, int timeoutMs) {
  const std::string bytes = ToUtf8(text);
  if (static_cast<qint64>(bytes.size()) > kMaxHandOverBytes) return false;
  QLocalSocket socket;
  socket.connectToServer(LinkSocketName());
  if (!socket.waitForConnected(timeoutMs)) return false;
  char length[4];
  qToBigEndian(static_cast<quint32>(bytes.size()), length);
  socket.write(length, sizeof length);
  socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  char answer = 0;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  return socket.read(&answer, 1) == 1 && answer == kTaken;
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

LinkServer::LinkServer(TextFn taken, QObject* parent) : QObject(parent), m_taken(std::move(taken)) {
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  m_server.setMaxPendingConnections(8);
  connect(&m_server, &QLocalServer::newConnection, this, &LinkServer::Accept);
}

bool LinkServer::Listen() {
  const QString name = LinkSocketName();
  if (m_server.listen(name)) return true;
  if (m_server.serverError() != QAbstractSocket::AddressInUseError || Answers(name)) return false;
  QLocalServer::removeServer(name);  // left by a window that ended without closing it
  return m_server.listen(name);
}

void LinkServer::Accept() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    auto drop = [socket] {
      socket->abort();
      socket->deleteLater();
    };
    connect(deadline, &QTimer::timeout, socket, drop);
    deadline->start(kHandOverTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, drop] {
      buffer->append(socket->read(4 + kMaxHandOverBytes + 1 - buffer->size()));
      if (buffer->size() < 4) return;
      const qint64 length = qFromBigEndian<quint32>(buffer->constData());
      if (length > kMaxHandOverBytes || buffer->size() > 4 + length) return drop();
      if (buffer->size() < 4 + length) return;
      std::u16string text =
          ToUtf16(std::string_view(buffer->constData() + 4, static_cast<std::size_t>(length)));
      buffer->clear();
      socket->write(&kTaken, 1);
      socket->flush();
      socket->disconnectFromServer();
      if (m_taken) m_taken(std::move(text));
    });
  }
}

}  // namespace vessa
