/*
 * Carries messages between threads as Qt events. A post wraps the three values in an event for a
 * receiver object, and the event loop of the receiver's thread unwraps them and calls the handler.
 * One mutex covers posting and the removal of the receiver.
 */
#include "midi/playback/timer_message_relay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

const QEvent::Type kTimerMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CTimerMessageEvent : public QEvent {
 public:
  CTimerMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
      : QEvent(kTimerMessageEvent), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
  const uint32_t m_message;
  const uintptr_t m_wParam;
  const intptr_t m_lParam;
};

}  // namespace

class CTimerMessageRelay::CReceiver : public QObject {
 public:
  explicit CReceiver(Handler handler) : m_handler(std::move(handler)) {}
  bool event(QEvent* event) override {
    if (event->type() != kTimerMessageEvent) return QObject::event(event);
    const auto* message = static_cast<CTimerMessageEvent*>(event);
    if (m_handler) m_handler(message->m_message, message->m_wParam, message->m_lParam);
    return true;
  }

 private:
  Handler m_handler;
};

CTimerMessageRelay::CTimerMessageRelay(Handler handler)
    : m_pReceiver(std::make_unique<CReceiver>(std::move(handler))) {}

CTimerMessageRelay::~CTimerMessageRelay() {
  // Declared outside the locked block, so the receiver is destroyed after the lock is released; a
  // post that comes later finds null, and Qt drops the events still queued for it.
  std::unique_ptr<CReceiver> receiver;
  {
    std::lock_guard lock(m_mutex);
    receiver = std::move(m_pReceiver);
  }
}

void CTimerMessageRelay::PostTimerMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard lock(m_mutex);
  // Qt's queue takes over the event and deletes it after delivery.
  if (m_pReceiver)
    QCoreApplication::postEvent(m_pReceiver.get(), new CTimerMessageEvent(message, wParam, lParam));
}
