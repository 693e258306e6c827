#pragma once

// Messages that worker threads and the document post to a game view. They replace the window
// messages WM_USER_MOVE, WM_USER_NEXT and WM_USER_REFRESH; the event type is QEvent::User plus
// the message number.

#include <tessel/Kernel.h>

#include <QEvent>

#include <memory>
#include <mutex>

class QObject;

inline constexpr int WM_USER_MOVE = 0x0401;
inline constexpr int WM_USER_NEXT = 0x0402;
inline constexpr int WM_USER_REFRESH = 0x0403;

inline QEvent::Type UserEventType(int msg)
{
  return static_cast<QEvent::Type>(QEvent::User + msg);
}

// One posted message. The move record (WM_USER_MOVE only) belongs to the event, so it is freed
// whether or not the event is ever delivered.
class CUserMessage : public QEvent {
public:
  CUserMessage(int msg, std::unique_ptr<Zug> move = nullptr, int lParam = 0)
      : QEvent(UserEventType(msg)), m_msg(msg), m_move(std::move(move)), m_lParam(lParam)
  {
    std::lock_guard<std::mutex> publish(m_sync);
  }
  ~CUserMessage() override { std::lock_guard<std::mutex> lock(m_sync); }

  int Message() const
  {
    std::lock_guard<std::mutex> lock(m_sync);
    return m_msg;
  }
  // The move record, or null ("no move").
  Zug* GetZug() const
  {
    std::lock_guard<std::mutex> lock(m_sync);
    return m_move.get();
  }
  std::unique_ptr<Zug> TakeZug()
  {
    std::lock_guard<std::mutex> lock(m_sync);
    return std::move(m_move);
  }
  // WM_USER_MOVE: 1 = from the screen or the computer, 0 = reported by the robot.
  int LParam() const
  {
    std::lock_guard<std::mutex> lock(m_sync);
    return m_lParam;
  }

private:
  // The event is built on a worker and read on the interface thread. Qt's queue hands it over
  // under locks that ThreadSanitizer cannot see; this one states the hand-over in its terms.
  mutable std::mutex m_sync;
  int m_msg;
  std::unique_ptr<Zug> m_move;
  int m_lParam;
};

// Windows that accept posted messages register themselves; posting to a window that has gone
// fails instead of touching freed memory (a worker may finish after its view was closed).
void RegisterPostTarget(QObject* window);
void UnregisterPostTarget(QObject* window);

// Thread-safe. Returns false (and frees the move) when the window is not registered.
bool PostUserMessage(QObject* window, int msg, std::unique_ptr<Zug> move = nullptr, int lParam = 0);
