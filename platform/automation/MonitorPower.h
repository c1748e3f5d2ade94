// Monitor power: the window's "turn the monitor off" message. On X11 it forces the
// display off through the DPMS extension (libXext); elsewhere it does nothing.
#pragma once

#include <string>

namespace vessa {

/// The X calls behind the monitor-off path, so a test double can stand in for a display
/// with DPMS.
class DpmsCalls {
 public:
  virtual ~DpmsCalls() = default;
  /// Connects to the display (empty name: $DISPLAY); false when there is none.
  virtual bool Open(const std::string& displayName) = 0;
  virtual bool QueryExtension() = 0;  ///< DPMSQueryExtension
  virtual bool Capable() = 0;         ///< DPMSCapable
  virtual bool Enable() = 0;          ///< DPMSEnable
  virtual bool ForceOff() = 0;        ///< DPMSForceLevel(DPMSModeOff), then a flush
  virtual void Close() = 0;
};

/// The real calls, on libX11/libXext.
class X11DpmsCalls : public DpmsCalls {
 public:
  ~X11DpmsCalls() override;
  bool Open(const std::string& displayName) override;
  bool QueryExtension() override;
  bool Capable() override;
  bool Enable() override;
  bool ForceOff() override;
  void Close() override;

 private:
  void* m_display = nullptr;  // Display*, kept out of this header
};

enum class MonitorPowerResult {
  Off,          ///< the display was told to switch off
  NoDisplay,    ///< no X display could be opened
  NoExtension,  ///< the server has no DPMS extension
  NotCapable,   ///< DPMS is there but the display cannot use it
  Failed,       ///< enabling DPMS or forcing the level failed
};

/// Forces the display off: open, check the extension and DPMSCapable, enable DPMS first
/// (a forced level has no effect while DPMS is disabled), force off, close.
MonitorPowerResult MonitorPowerOff(DpmsCalls& calls, const std::string& displayName = {});

/// The monitor power message for the running application: the X11 path when the
/// window system is X11, nothing (NoDisplay) on other platforms.
MonitorPowerResult SendMonitorPowerOff();

}  // namespace vessa
