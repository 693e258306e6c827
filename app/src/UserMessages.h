#pragma once

// Messages that worker threads and the document post to a game view. They replace the window
// messages WM_USER_MOVE, WM_USER_NEXT and WM_USER_REFRESH; the event type is QEvent::User plus
// the message number.

#include <tessel/Kernel.h>

#include <QEvent>

#include <memory>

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
  {}

  int Message() const { return m_msg; }
  // The move record, or null ("no move").
  Zug* GetZug() const { return m_move.get(); }
  std::unique_ptr<Zug> TakeZug() { return std::move(m_move); }
  // WM_USER_MOVE: 1 = from the screen or the computer, 0 = reported by the robot.
  int LParam() const { return m_lParam; }

private:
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
