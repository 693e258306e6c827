#include "UserMessages.h"

#include <QCoreApplication>

#include <mutex>
#include <unordered_set>

namespace {

std::mutex& registryLock()
{
  static std::mutex m;
  return m;
}

std::unordered_set<QObject*>& registry()
{
  static std::unordered_set<QObject*> s;
  return s;
}

}  // namespace

void RegisterPostTarget(QObject* window)
{
  std::lock_guard<std::mutex> lock(registryLock());
  registry().insert(window);
}

void UnregisterPostTarget(QObject* window)
{
  std::lock_guard<std::mutex> lock(registryLock());
  registry().erase(window);
}

bool PostUserMessage(QObject* window, int msg, std::unique_ptr<Zug> move, int lParam)
{
  if (window == nullptr || msg == 0)
    return false;
  // Posting under the registry lock: the window cannot be unregistered (and so not destroyed)
  // between the check and the post; QObject's destructor drops events still queued for it.
  std::lock_guard<std::mutex> lock(registryLock());
  if (registry().count(window) == 0)
    return false;
  QCoreApplication::postEvent(window, new CUserMessage(msg, std::move(move), lParam));
  return true;
}
