#pragma once

#include <mutex>
#include <system_error>

// A value that several threads read and write, each access under the value's own lock.
template <typename T>
class ThreadSafeType {
public:
  ThreadSafeType() : m_value() {}
  explicit ThreadSafeType(T value) : m_value(value) {}
  virtual ~ThreadSafeType() = default;

  ThreadSafeType(const ThreadSafeType&) = delete;
  ThreadSafeType& operator=(const ThreadSafeType&) = delete;

  void Set(T value)
  {
    std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
    if (!tryLock(lock))
      return;
    m_value = value;
  }

  // 0 (false) when the lock cannot be taken.
  T Get() const
  {
    std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
    if (!tryLock(lock))
      return T();
    return m_value;
  }

private:
  static bool tryLock(std::unique_lock<std::mutex>& lock)
  {
    try {
      lock.lock();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  mutable std::mutex m_lock;
  T m_value;
};
