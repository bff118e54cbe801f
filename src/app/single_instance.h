#pragma once
// One running program per user session. The first start claims a lock and
// listens on a local socket named after the main window class; a later
// start finds the lock taken, hands its command line to the running program
// over the socket and ends. The running program gets each hand-over on its
// main thread. The socket lies beside the lock, or, where that path is too
// long for a socket, under a short name derived from it in a folder of the
// user's own in /tmp.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace nv {

class CSingleInstance {
 public:
  enum class Role {
    kFirst,       // this process runs and listens for later starts
    kHandedOver,  // another process runs and took the command line
    kSeparate,    // another process is starting or cannot be reached: run on our own
  };
  // Longest command line handed over, in bytes (several paths of the
  // system's maximum length).
  static constexpr size_t kMaxCommandLine = 16 * 4096;

  // The socket lives in `folder` (the session's runtime folder when empty)
  // under `name`.
  explicit CSingleInstance(std::string name, std::filesystem::path folder = {});
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // Decides this process's role; a later start hands `commandLine` (maybe
  // empty) to the running program. A running program that does not listen
  // yet (it took the lock a moment ago) is waited for, as is one that ends
  // meanwhile (this start then runs first); after timeoutMs in all this
  // start runs on its own.
  Role Claim(const std::string& commandLine, int timeoutMs = 5000);

  // Called on the main thread with each later start's command line; needs
  // the event loop. Only the first instance receives.
  void SetReceiver(std::function<void(const std::string& commandLine)> receiver);
  // Called on the claiming thread each time Claim finds the running program
  // not listening yet, before it waits to try again.
  void SetWaitObserver(std::function<void()> observer);

  // Where the program listens; empty when there is no meeting place.
  std::filesystem::path GetSocketPath() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> m_impl;
};

// The command line as a later start hands it over, made into a path: a
// leading double quote is skipped, and a closing one cut when at least two
// characters remain.
std::string StripCommandLineQuotes(const std::string& commandLine);

}  // namespace nv
