#include "app/single_instance.h"

#include <sys/un.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/program_paths.h"

namespace nv {
namespace {

// A hand-over is 4 bytes of length (big-endian), then the UTF-8 command line.
constexpr int kHeaderBytes = 4;
// A later start that connects and then stalls is dropped after this.
constexpr int kReceiveTimeoutMs = 5000;
// How often a later start looks again for a running program that holds the
// lock but does not listen yet.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);
// A socket's path, with its closing NUL, fits in the address's path field.
constexpr size_t kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;
// The one folder whose path is short wherever the session's folders lie.
constexpr const char* kShortFolderParent = "/tmp";

constexpr uint64_t Fnv1a64(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
  return hash;
}

// Where the program listens: beside its lock when that path fits in a
// socket address; else, so that a long session folder still has a meeting
// place, under a name made from that path in a folder of the user's own in
// /tmp. Every start of the session derives the same place. Empty when there
// is none.
std::filesystem::path MeetingPlace(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path path = folder / name;
  if (path.native().size() <= kMaxSocketPathBytes) return path;
  const std::filesystem::path own = PrivateFolderIn(kShortFolderParent);
  if (own.empty()) return {};
  char hashed[24];
  std::snprintf(hashed, sizeof hashed, "%016llx",
                static_cast<unsigned long long>(Fnv1a64(path.native())));
  return own / hashed;
}

QByteArray Frame(const std::string& commandLine) {
  QByteArray bytes;
  const uint32_t length = static_cast<uint32_t>(commandLine.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.append(static_cast<char>((length >> shift) & 0xFF));
  bytes.append(commandLine.data(), static_cast<qsizetype>(commandLine.size()));
  return bytes;
}

uint32_t ReadLength(const QByteArray& bytes) {
  uint32_t length = 0;
  for (int i = 0; i < kHeaderBytes; ++i) length = length << 8 | static_cast<uint8_t>(bytes[i]);
  return length;
}

}  // namespace

struct CSingleInstance::TImpl {
  std::string name;
  std::filesystem::path folder;
  std::filesystem::path meetingPlace;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  std::function<void(const std::string&)> receiver;
  std::function<void()> waitObserver;

  QString SocketPath() const { return QString::fromStdString(meetingPlace.string()); }
  QString LockPath() const { return QString::fromStdString((folder / name).string() + ".lock"); }

  // Reads one hand-over from a later start and passes it on.
  void Accept(QLocalSocket* socket) {
    // The buffer lives as long as the connections that capture it.
    auto buffer = std::make_shared<QByteArray>();
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
    timer->start(kReceiveTimeoutMs);
    auto read = [this, socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() < kHeaderBytes) return;
      const uint32_t length = ReadLength(*buffer);
      if (length > kMaxCommandLine) {
        socket->abort();
        return;
      }
      if (static_cast<uint32_t>(buffer->size() - kHeaderBytes) < length) return;
      const std::string commandLine =
          buffer->mid(kHeaderBytes, static_cast<qsizetype>(length)).toStdString();
      buffer->clear();
      socket->disconnectFromServer();
      if (receiver) receiver(commandLine);
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
    // Bytes that came before the connection was taken up.
    if (socket->bytesAvailable() > 0) read();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }

  bool Listen() {
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder gets here, so a socket file left behind by a
    // crashed program is stale.
    QLocalServer::removeServer(SocketPath());
    if (!server->listen(SocketPath())) {
      std::fprintf(stderr, "notevander: later starts cannot reach this one: %s\n",
                   server->errorString().toLocal8Bit().constData());
      return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
      while (QLocalSocket* socket = server->nextPendingConnection()) Accept(socket);
    });
    return true;
  }

  bool HandOver(const std::string& commandLine, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(Frame(commandLine));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running program closes the connection once it has read it all.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
  }
};

CSingleInstance::CSingleInstance(std::string name, std::filesystem::path folder)
    : m_impl(std::make_unique<TImpl>()) {
  m_impl->name = std::move(name);
  m_impl->folder = folder.empty() ? RuntimeFolder() : std::move(folder);
  if (!m_impl->folder.empty() && !m_impl->name.empty())
    m_impl->meetingPlace = MeetingPlace(m_impl->folder, m_impl->name);
}

CSingleInstance::~CSingleInstance() = default;

std::filesystem::path CSingleInstance::GetSocketPath() const {
  return m_impl->meetingPlace;
}

CSingleInstance::Role CSingleInstance::Claim(const std::string& commandLine, int timeoutMs) {
  // Without a private folder of the session there is nowhere safe to meet.
  if (m_impl->meetingPlace.empty()) return Role::kSeparate;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The lock holder listens only a moment after it took the lock, and a
  // holder that ends hands the lock on: a start that comes in between waits
  // for either instead of running as a second program.
  for (;;) {
    auto lock = std::make_unique<QLockFile>(m_impl->LockPath());
    if (lock->tryLock(0)) {
      m_impl->lock = std::move(lock);
      m_impl->Listen();
      return Role::kFirst;
    }
    if (commandLine.size() > kMaxCommandLine) return Role::kSeparate;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Role::kSeparate;
    if (m_impl->HandOver(commandLine, static_cast<int>(left))) return Role::kHandedOver;
    if (Clock::now() >= deadline) return Role::kSeparate;
    if (m_impl->waitObserver) m_impl->waitObserver();
    std::this_thread::sleep_for(std::min<Clock::duration>(kRetryInterval, deadline - Clock::now()));
  }
}

void CSingleInstance::SetReceiver(std::function<void(const std::string&)> receiver) {
  m_impl->receiver = std::move(receiver);
}

void CSingleInstance::SetWaitObserver(std::function<void()> observer) {
  m_impl->waitObserver = std::move(observer);
}

std::string StripCommandLineQuotes(const std::string& commandLine) {
  std::string text = commandLine;
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (text.size() >= 2 && text.back() == '"') text.pop_back();
  return text;
}

}  // namespace nv
