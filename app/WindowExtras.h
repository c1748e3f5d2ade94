// What the main window gets around its own behaviour: the context menu of its bare
// surface (settings Ctrl+,, batch window Ctrl+B, About F1), also opened by the menu key
// and Shift+F10, the first-run offer of the settings dialog, accessible names and roles,
// Return in the input box and Ctrl+Q.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <string>

#include "workflow/Settings.h"

class QAction;
class QMenu;

namespace vessa {

class frmVessa;

struct WindowExtrasOptions {
  std::string SettingsPath;  ///< the file the settings dialog edits
  bool Demo = false;         ///< --demo: never ask on first run
  /// Takes the settings the dialog saved, to apply them to the running program.
  std::function<void(const Settings&)> Applied;
  /// Opens the batch window; the menu offers no such entry while this is empty.
  std::function<void()> OpenBatch;
};

class WindowExtras : public QObject {
  Q_OBJECT

 public:
  /// Installs everything on the window, which must outlive this object.
  WindowExtras(frmVessa& window, WindowExtrasOptions options);

  /// When no settings file exists (and not in demo), opens the settings dialog with the
  /// first-run sentence; at most once. True when it opened the dialog.
  bool OfferFirstRun();
  /// Opens the settings dialog modal to the window; true when it saved.
  bool OpenSettings(bool firstRun = false);
  /// The menu of the window's bare surface, as shown at a right click there. Its entries
  /// are the window's actions, whose keys work while the menu is closed.
  QMenu* BuildContextMenu();

 private:
  void ShowContextMenu(const QPoint& pos);
  void ShowContextMenuFromKeys();
  void InstallActions();
  void InstallAccessibility();
  void InstallKeys();

  frmVessa& m_window;
  WindowExtrasOptions m_options;
  bool m_firstRunOffered = false;
  QAction* m_settings = nullptr;
  QAction* m_batch = nullptr;  ///< null without a batch window to open
  QAction* m_about = nullptr;
};

}  // namespace vessa
