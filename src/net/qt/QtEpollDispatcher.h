#pragma once
// An event dispatcher for Qt's event loop on Linux's epoll, for the programs
// that hold a thousand connections on one thread (orvnet serve and load).
// Qt's own dispatchers hand every socket to poll() on each turn of the loop,
// so a turn costs time in proportion to all connections, however few of them
// have something to read; with epoll a turn costs in proportion to the ready
// ones. Installed with QCoreApplication::setEventDispatcher before the
// application is made; timers and posted events work as with Qt's own.

#include <QAbstractEventDispatcher>
#include <atomic>
#include <chrono>
#include <set>
#include <unordered_map>
#include <utility>

class QSocketNotifier;

namespace orv {

class TEpollDispatcher : public QAbstractEventDispatcher {
 public:
  TEpollDispatcher();
  ~TEpollDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                     QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    QSocketNotifier* Read = nullptr;
    QSocketNotifier* Write = nullptr;
    QSocketNotifier* Exception = nullptr;
    bool Empty() const { return !Read && !Write && !Exception; }
  };
  struct Timer {
    qint64 Interval;
    Qt::TimerType Type;
    QObject* Object;
    Clock::time_point Due;
    bool Firing = false;  // its event is being delivered (a nested loop must not repeat it)
  };

  void UpdateWatch(int fd, const Watch& before, const Watch& after);
  // Milliseconds to the next timer, -1 for none.
  int MillisToNextTimer() const;
  bool FireTimers();
  void Activate(QSocketNotifier* notifier);

  int epoll_ = -1;
  int wake_ = -1;  // an eventfd: other threads wake the loop through it
  std::atomic<bool> interrupted_{false};
  std::unordered_map<int, Watch> watches_;
  std::unordered_map<int, Timer> timers_;
  std::set<std::pair<Clock::time_point, int>> dueOrder_;
};

}  // namespace orv
