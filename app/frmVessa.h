// frmVessa: the main window. Its layout comes from the stored definition frmVessa.frm;
// it binds the workflow (normalise, query, interpret) and the result commands (copy,
// hand-off, monitor off, feedback link) to its controls.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/GoldButton.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "net/mGetJson.h"
#include "platform/automation/Automation.h"
#include "platform/internet/HttpPost.h"
#include "workflow/Settings.h"

class QGroupBox;

namespace vessa {

/// A message template of the core or the windows (context "Messages", Chinese, %1 to %9)
/// through the installed translation, then filled with args; untranslated it is the
/// template filled as it is.
std::u16string TranslatedMessage(std::u16string_view pattern, const std::vector<std::u16string>& args = {});

/// Why a hand-off failed, in the window's language where the window has words for it (no
/// aria2 to start); any other reason as it came.
std::u16string HandOffFailureText(std::string_view error);

/// What the window takes from the settings.
struct frmVessaConfig {
  std::u16string Caption = u"Vessa";
  std::u16string SampleLink;    ///< put into txtCode at start
  std::u16string FeedbackPage;  ///< opened by the feedback link
  std::u16string SharePrefix1, SharePrefix2;
  mGetJson::QueryConfig Query;
  /// Opens the query session at Load; mGetJson::OpenSession when empty.
  std::function<bool()> OpenSession;

  static frmVessaConfig FromSettings(const Settings& settings);
};

class frmVessa : public QWidget {
  Q_OBJECT

 public:
  /// Builds the window from its stored definition and runs Load. dialogs and registry
  /// must outlive the window.
  frmVessa(frmVessaConfig config, Dialogs& dialogs, AutomationRegistry& registry, QWidget* parent = nullptr);
  ~frmVessa() override;

  /// Takes settings saved while the window is open (caption, prefixes, query, feedback
  /// page); the input box keeps its text. Ignored while a query runs.
  void SetConfig(frmVessaConfig config);

  const frmVessaConfig& Config() const { return m_config; }

  /// Puts the text into txtCode and runs the Read command on it, as a click on Read
  /// does; false (nothing changed) while a command is under way.
  bool ReadLink(std::u16string_view text);

  /// Centres the window on its screen and shows it.
  void ShowCentred();

  /// The public routine of the hand-off: creates "ThunderAgent.Agent" and calls AddTask and
  /// CommitTasks2 by reference, ignoring every failure.
  void AddThunderTask(std::u16string pURL, std::u16string pFileName, std::u16string pPath,
                      std::u16string pComments, std::u16string pReferURL, std::int16_t nStartMode,
                      std::int16_t nOnlyFromOrigin, std::int16_t nOriginThreadCount);

  /// Replaces the monitor power message (tests).
  void SetMonitorPower(std::function<void()> monitorPower) { m_monitorPower = std::move(monitorPower); }
  /// Whether a Read command is under way (the query, the reading of its reply, the display).
  bool Busy() const { return m_busy; }
  /// Where text of two or more links goes when it is pasted into txtCode (double-click,
  /// Ctrl+V) or dropped onto the window, instead of into txtCode. Unset: nowhere, and
  /// such text is treated as any other.
  void SetBatchOpener(std::function<void(std::u16string_view)> opener) { m_batchOpener = std::move(opener); }

  // The controls, as the window's definition names them.
  forms::TextBox* txtCode = nullptr;
  forms::MultiLineTextBox* Text1 = nullptr;
  forms::ControlArray<forms::TextBox> Text3;
  forms::ControlArray<forms::Label> Label1;
  forms::Label* LabelLinkTavrel = nullptr;
  QGroupBox* Frame1 = nullptr;
  GoldButton* cmdGetURL = nullptr;
  GoldButton* Command3 = nullptr;
  GoldButton* Command4 = nullptr;
  GoldButton* Command5 = nullptr;
  GoldButton* cmdTD1 = nullptr;
  GoldButton* cmdTD2 = nullptr;
  GoldButton* cmdTD3 = nullptr;
  GoldButton* GoldButton3 = nullptr;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildFromDefinition();
  void Form_Load();
  void Form_QueryUnload();
  void cmdGetURL_Click();
  void txtCode_DblClick();
  void Text3_DblClick(int index);
  void CopyBox(int index);
  void HandOff(int index, std::u16string_view comment);
  void GoldButton3_Click();
  void LabelLinkTavrel_Click();
  /// Runs work on a worker thread; the window repaints meanwhile but takes no input.
  /// False when work ended by an exception.
  bool RunBusy(const std::function<void()>& work);
  /// RunBusy for a command, then finish on the window's thread (or a box, when work
  /// threw): input is dropped until both are done, and a close asked for meanwhile is carried out then.
  void RunCommand(const std::function<void()>& work, const std::function<void()>& finish);
  /// Whether the text holds two or more links for the batch opener.
  bool ForBatch(std::u16string_view text) const;
  /// Hands text of two or more links to the batch opener; false for other text.
  bool OfferBatch(std::u16string_view text);

  frmVessaConfig m_config;
  Dialogs& m_dialogs;
  AutomationRegistry& m_registry;
  std::function<void()> m_monitorPower;
  std::atomic<bool> m_cancel{false};  ///< set by a close during a query; ends its transfer
  /// The exchange of the hand-off under way with aria2, ended by a close.
  std::shared_ptr<HttpCancel> m_handOffCancel;
  bool m_busy = false;
  bool m_closePending = false;
  bool m_unloaded = false;
  std::function<void(std::u16string_view)> m_batchOpener;
};

}  // namespace vessa
