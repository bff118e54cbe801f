/*
 * Runs one worker: pages come from the controller, pass through the worker's own engine and end as
 * page scores in the shared result list. The loop holds the controller's lock except while the
 * engine reads a page, so its calls to controller, host and result list are made under it. A page
 * that fails may be read again, enlarged or levelled, into the same page score before it is given
 * up.
 */
#include "recognition/control/recog_thread.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>

#include "platform/progress.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/recog_controller.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recog_host.h"

using namespace nv::recognition;

CRecogThread::CRecogThread(CRecogController& controller, int index)
    : m_controller(controller), m_index(index), m_engine(std::make_unique<CRecogEngine>(this)) {
  m_engine->SetRecognitionOptions(controller.GetOptions());
}

CRecogThread::~CRecogThread() {
  // Destroying a std::thread that is still joinable ends the program, and the running loop uses
  // this object's members.
  Join();
}

bool CRecogThread::Start() {
  // A thread that has ended stays joinable until Join, so a second Start before that is refused.
  if (m_thread.joinable()) return false;
  try {
    m_thread = std::thread([this] {
      // Nothing may leave a worker's thread: the run ends this worker's
      // share, and the pages finished so far are still merged.
      try {
        // Written on the worker's thread, so GetResult is meaningful only after Join.
        m_result = PageLoop();
      } catch (const std::exception&) {
        m_result = false;
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CRecogThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

bool CRecogThread::PageLoop() {
  std::unique_lock lock(m_controller.Lock());
  IRecogHost& host = m_controller.Host();
  m_controller.ResetThreadProgress(m_index);
  IProgress& row = host.GetRow(m_index);
  CRecogResultList& results = m_controller.Results();
  TRecogPage page;
  // A page the driver could not read as it came is read once more, enlarged
  // or levelled as it asked; an enlarged page may still be levelled.
  enum class TRetry { kNone, kEnlarge, kLevel };
  TRetry retry = TRetry::kNone;
  int32_t skew = 0, enlargeTo = 0;
  for (;;) {
    bool handedOut = true;
    if (retry == TRetry::kLevel) {
      handedOut = m_controller.RotateAndReload(page, m_index, skew);
    } else if (retry == TRetry::kEnlarge) {
      handedOut = m_controller.EnlargeAndReload(page, m_index, enlargeTo);
    } else {
      if (!m_controller.GetNextPage(page, m_index, false)) break;
      // One page score is added for each page taken, not for each attempt; the retry branches
      // above keep using it.
      m_builder = results.AddPage();
      if (!m_builder) {
        m_controller.ReleasePage(page);
        return false;
      }
      m_builder->BeginPart();
      m_builder->SetNewPart(page.newPart);
    }
    // Built before the page is released, because the failure text below still needs it.
    const std::string title = PageTitle(page.fileName, page.pageNumber);
    bool recognised = false;
    if (handedOut) {
      row.SetStatusText(title);
      page.skew = 0;
      page.enlargeTo = 0;
      // An enlarged page still counts as a first attempt; only levelling clears the flag.
      page.firstAttempt = retry == TRetry::kLevel ? 0 : 1;
      m_engine->SetBuilder(m_builder);
      // Recognition is the long step, and other workers can take or finish pages meanwhile. The
      // messages are collected before the lock is taken again, but shown under it.
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      recognised = m_engine->RecognizePage(page, row);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      TRecogMessages messages = m_engine->TakeMessages();
      lock.lock();
      m_engine->SetBuilder(nullptr);
      if (!messages.empty()) host.ShowMessages(messages);
      if (recognised) {
        m_controller.CountPageDone();
        host.PageRecognised(title, seconds, m_engine->LastStaveCount(), *m_builder);
        m_controller.ReleasePage(page);
        m_builder->ClearPart();
        m_builder = nullptr;
        retry = TRetry::kNone;
        continue;
      }
      // The same page score serves the next attempt.
      if (page.enlargeTo != 0 && page.scanWidth == 0) {
        retry = TRetry::kEnlarge;
        enlargeTo = page.enlargeTo;
        continue;
      }
      if (page.skew != 0 && retry != TRetry::kLevel) {
        retry = TRetry::kLevel;
        skew = page.skew;
        continue;
      }
    }
    // The page is dropped, with its image.
    retry = TRetry::kNone;
    // A page that could not be reloaded also arrives here. The score is cleared while it is still
    // in the list, then removed and the pointer dropped.
    m_builder->ClearPart();
    results.RemovePage(m_builder);
    m_builder = nullptr;
    m_controller.ReleasePage(page);
    const std::string reason = m_engine->LastFailureText();
    const std::string text = nv::LoadResString(IDS_RECOGNITION_FAILED_FOR_PAGE) + title +
                             (reason.empty() ? std::string() : ": " + reason + ".");
    // The abort flag is tested first, so an aborted run asks the user nothing.
    if (m_controller.IsAborted() ||
        !host.ConfirmPageFailure(text, nv::LoadResString(IDS_CAPTION_WARNING),
                                 m_controller.HasPagesLeft())) {
      host.CancelAll();
      return false;
    }
  }
  return true;
}
