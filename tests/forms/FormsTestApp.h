// One QApplication for a widget test binary, made before the first test runs, and a
// helper that spins the event loop until a condition holds or a deadline passes.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace vessa::testing {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "vessa-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the run
  return *app;
}

/// Processes events until pred holds; false when it still does not after timeoutMs.
inline bool SpinUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vessa::testing
