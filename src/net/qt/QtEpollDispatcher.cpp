/*
 * Runs each turn of Qt's event loop on one epoll set. Socket notifiers are kept per descriptor in
 * a Watch of up to three, whose set members decide the descriptor's epoll mask. Timers are kept by
 * id, with a set ordered by due time that gives the next wait. An eventfd lets wakeUp and
 * interrupt end a wait from outside. A turn sends posted events, waits no longer than the next
 * timer, drains the eventfd, activates the enabled notifiers of ready descriptors, fires due
 * timers, and sends posted events again if it was woken.
 */
#include "net/qt/QtEpollDispatcher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <cerrno>
#include <vector>

namespace orv {

// If either descriptor could not be made, the wake descriptor is not added; the eventfd is
// nonblocking so the drain in processEvents stops once its counter is empty.
TEpollDispatcher::TEpollDispatcher() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ >= 0 && wake_ >= 0) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
  }
}

TEpollDispatcher::~TEpollDispatcher() {
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

void TEpollDispatcher::UpdateWatch(int fd, const Watch& before, const Watch& after) {
  epoll_event e{};
  e.events = (after.Read ? EPOLLIN : 0u) | (after.Write ? EPOLLOUT : 0u) |
             (after.Exception ? EPOLLPRI : 0u);
  e.data.fd = fd;
  // ADD when the descriptor had no notifier before, DEL when none remains, MOD otherwise: a Read
  // notifier on a fresh descriptor gives ADD with EPOLLIN, and a Write one added later gives MOD
  // with EPOLLIN|EPOLLOUT. A failed DEL is left alone.
  const int op = before.Empty() ? EPOLL_CTL_ADD : after.Empty() ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
  if (epoll_ctl(epoll_, op, fd, &e) == 0 || op == EPOLL_CTL_DEL) return;
  // A descriptor closed while still watched left the epoll set by itself,
  // and its number may be back for another socket: set it as asked.
  if (errno == ENOENT)
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
  else if (errno == EEXIST)
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e);
}

void TEpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const int fd = static_cast<int>(notifier->socket());
  if (fd < 0) return;
  // operator[] makes an empty entry for a new descriptor, so the first notifier leads to ADD; a
  // second notifier of the same type replaces the first.
  Watch& w = watches_[fd];
  const Watch before = w;
  switch (notifier->type()) {
    case QSocketNotifier::Read: w.Read = notifier; break;
    case QSocketNotifier::Write: w.Write = notifier; break;
    case QSocketNotifier::Exception: w.Exception = notifier; break;
  }
  UpdateWatch(fd, before, w);
}

void TEpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  const int fd = static_cast<int>(notifier->socket());
  const auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  Watch& w = it->second;
  const Watch before = w;
  if (w.Read == notifier) w.Read = nullptr;
  if (w.Write == notifier) w.Write = nullptr;
  if (w.Exception == notifier) w.Exception = nullptr;
  // A notifier not held in this watch changes nothing, and no epoll call is made.
  if (before.Empty() == w.Empty() && before.Read == w.Read && before.Write == w.Write &&
      before.Exception == w.Exception)
    return;
  UpdateWatch(fd, before, w);
  // The entry is dropped after DEL, so a later notifier on the same number starts again with ADD.
  if (w.Empty()) watches_.erase(it);
}

void TEpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                     QObject* object) {
  // Registering an id again first removes its old entry, so dueOrder_ never holds two entries for
  // one id.
  unregisterTimer(timerId);
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(interval);
  timers_[timerId] = Timer{interval, timerType, object, due};
  dueOrder_.emplace(due, timerId);
}

bool TEpollDispatcher::unregisterTimer(int timerId) {
  const auto it = timers_.find(timerId);
  if (it == timers_.end()) return false;
  // dueOrder_ is keyed by (Due, id), so the stored Due is needed to find the entry; Due must never
  // change without the set being updated.
  dueOrder_.erase({it->second.Due, timerId});
  timers_.erase(it);
  return true;
}

bool TEpollDispatcher::unregisterTimers(QObject* object) {
  // Ids are collected first because unregisterTimer erases from timers_ and would break the loop
  // over it.
  std::vector<int> ids;
  for (const auto& [id, t] : timers_)
    if (t.Object == object) ids.push_back(id);
  for (const int id : ids) unregisterTimer(id);
  return !ids.empty();
}

QList<QAbstractEventDispatcher::TimerInfo> TEpollDispatcher::registeredTimers(
    QObject* object) const {
  QList<TimerInfo> list;
  for (const auto& [id, t] : timers_)
    if (t.Object == object) list.append(TimerInfo(id, static_cast<int>(t.Interval), t.Type));
  return list;
}

int TEpollDispatcher::remainingTime(int timerId) {
  const auto it = timers_.find(timerId);
  if (it == timers_.end()) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(it->second.Due - Clock::now()).count();
  // An unknown id gives -1 and an overdue timer 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

void TEpollDispatcher::wakeUp() {
  const std::uint64_t one = 1;
  // Adds 1 to the eventfd's counter; a nonzero counter is all epoll needs to report it, so a
  // failed write is ignored.
  const ssize_t ignored = ::write(wake_, &one, sizeof one);
  (void)ignored;
}

void TEpollDispatcher::interrupt() {
  // Set before the wake, so a turn that has not yet chosen its timeout polls instead of waiting,
  // and one already waiting returns.
  interrupted_ = true;
  wakeUp();
}

int TEpollDispatcher::MillisToNextTimer() const {
  // -1 makes epoll_wait wait without limit; a timer due in 2.3 ms gives 3.
  if (dueOrder_.empty()) return -1;
  const auto left = dueOrder_.begin()->first - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so the wait never ends just before the timer is due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool TEpollDispatcher::FireTimers() {
  const Clock::time_point now = Clock::now();
  std::vector<int> due;
  // Due ids are gathered first because the handlers may add or remove timers and so change
  // dueOrder_.
  for (const auto& [when, id] : dueOrder_) {
    if (when > now) break;
    due.push_back(id);
  }
  bool fired = false;
  for (const int id : due) {
    // A timer handled earlier in this turn may have stopped this one.
    const auto it = timers_.find(id);
    // Firing keeps a nested loop run from a handler from delivering the same timer again; a due
    // later than now means the id was registered anew during this turn.
    if (it == timers_.end() || it->second.Firing || it->second.Due > now) continue;
    Timer& t = it->second;
    dueOrder_.erase({t.Due, id});
    // The next due keeps the timer's phase but is never before now: with interval 100, due 1000
    // and now 1250 it becomes 1250, so the missed periods give one more firing on the next turn,
    // then steps of 100 resume.
    t.Due = std::max(t.Due + std::chrono::milliseconds(t.Interval), now);
    dueOrder_.emplace(t.Due, id);
    t.Firing = true;
    QObject* object = t.Object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    fired = true;
    // The handler may have stopped the timer, or started another with its id.
    if (const auto again = timers_.find(id); again != timers_.end()) again->second.Firing = false;
  }
  return fired;
}

void TEpollDispatcher::Activate(QSocketNotifier* notifier) {
  QEvent event(QEvent::SockAct);
  QCoreApplication::sendEvent(notifier, &event);
}

bool TEpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_ = false;
  emit awake();
  QCoreApplication::sendPostedEvents();
  bool handled = false;

  // The turn waits only when asked and no interrupt came since it began; otherwise the timeout of
  // 0 only polls.
  const bool mayWait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted_;
  int timeout = 0;
  if (mayWait) {
    timeout = MillisToNextTimer();
    emit aboutToBlock();
  }
  // At most 256 ready descriptors are taken per turn; the watches are level-triggered, so the rest
  // are reported again on the next turn.
  epoll_event events[256];
  int n;
  do {
    n = epoll_wait(epoll_, events, 256, timeout);
  } while (n < 0 && errno == EINTR);
  emit awake();

  bool woken = false;
  // Notifiers are looked up again for each event: handling one may drop or
  // replace another.
  std::vector<std::pair<int, std::uint32_t>> ready;
  ready.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    const std::uint32_t revents = events[i].events;
    // The wake descriptor is read until empty so it stops being ready; it has no notifier.
    if (fd == wake_) {
      std::uint64_t count;
      while (::read(wake_, &count, sizeof count) > 0) {
      }
      woken = true;
      continue;
    }
    ready.emplace_back(fd, revents);
  }
  if (!(flags & QEventLoop::ExcludeSocketNotifiers)) {
    for (const auto& [fd, revents] : ready) {
      // Hang-up and error go to the Read notifier, so a closed peer is seen as readable, and error
      // also to the Write notifier.
      const std::uint32_t kinds[] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLERR, EPOLLPRI};
      for (int k = 0; k < 3; ++k) {
        if (!(revents & kinds[k])) continue;
        const auto it = watches_.find(fd);
        // Handling an earlier kind may have removed every notifier of this descriptor.
        if (it == watches_.end()) break;
        QSocketNotifier* notifier = k == 0   ? it->second.Read
                                    : k == 1 ? it->second.Write
                                             : it->second.Exception;
        if (notifier == nullptr || !notifier->isEnabled()) continue;
        Activate(notifier);
        handled = true;
      }
    }
  }
  if (FireTimers()) handled = true;
  if (woken) {
    // Events posted by whoever woke the loop are delivered in this same turn.
    QCoreApplication::sendPostedEvents();
    handled = true;
  }
  return handled;
}

}  // namespace orv
