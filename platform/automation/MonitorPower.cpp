// Monitor power through X11 DPMS.
#include "platform/automation/MonitorPower.h"

#include <QGuiApplication>

// Xlib's macros (None, Bool, Status) clash with Qt names, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace vessa {

namespace {
// Switches the monitor off over a display connection opened for one request and closed after it.
// SendMonitorPowerOff lets only the xcb platform through, then MonitorPowerOff makes the calls in
// order and stops at the first that fails, which decides the result. The calls between Open and
// Close answer false while no display is open.
Display* AsDisplay(void* p) {
  return static_cast<Display*>(p);
}
}  // namespace

X11DpmsCalls::~X11DpmsCalls() {
  Close();
}

bool X11DpmsCalls::Open(const std::string& displayName) {
  // An earlier connection is closed first, since overwriting the pointer would leak it.
  Close();
  m_display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  return m_display != nullptr;
}

bool X11DpmsCalls::QueryExtension() {
  int event = 0, error = 0;
  return m_display && DPMSQueryExtension(AsDisplay(m_display), &event, &error);
}

bool X11DpmsCalls::Capable() {
  return m_display && DPMSCapable(AsDisplay(m_display));
}

bool X11DpmsCalls::Enable() {
  return m_display && DPMSEnable(AsDisplay(m_display));
}

bool X11DpmsCalls::ForceOff() {
  if (!m_display) return false;
  bool ok = DPMSForceLevel(AsDisplay(m_display), DPMSModeOff);
  // Xlib buffers requests; the sync sends this one and waits until the server has processed it.
  XSync(AsDisplay(m_display), False);
  return ok;
}

void X11DpmsCalls::Close() {
  if (m_display) XCloseDisplay(AsDisplay(m_display));
  // Null marks it closed, so the destructor's Close after MonitorPowerOff's own does nothing.
  m_display = nullptr;
}

MonitorPowerResult MonitorPowerOff(DpmsCalls& calls, const std::string& displayName) {
  if (!calls.Open(displayName)) return MonitorPowerResult::NoDisplay;
  MonitorPowerResult result = MonitorPowerResult::Off;
  if (!calls.QueryExtension())
    result = MonitorPowerResult::NoExtension;
  else if (!calls.Capable())
    result = MonitorPowerResult::NotCapable;
  else if (!calls.Enable() || !calls.ForceOff())
    result = MonitorPowerResult::Failed;
  calls.Close();
  return result;
}

MonitorPowerResult SendMonitorPowerOff() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return MonitorPowerResult::NoDisplay;
  X11DpmsCalls calls;
  return MonitorPowerOff(calls);
}

}  // namespace vessa
