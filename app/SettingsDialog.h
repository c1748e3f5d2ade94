// The settings dialog: every setting with the reader's checks, each refusal shown beside
// its field, grouped as service, download manager and appearance, with a test of each
// outside party, saving the changes into settings.json atomically.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "workflow/SettingsFile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vessa {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  /// Edits the settings file at path (which need not exist yet).
  explicit SettingsDialog(std::string path, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  /// Shows the one sentence that tells a first-time user what to enter.
  void SetFirstRun(bool firstRun);

  SettingsForm Form() const;
  void SetForm(const SettingsForm& form);
  const SettingsDocument& Document() const { return m_doc; }

  /// Checks the fields as the reader would and saves; false with the message shown.
  bool Save();
  /// The settings as saved by the latest successful Save.
  const Settings& SavedSettings() const { return m_saved; }
  /// The message now shown under the fields (a refusal or a failed save); empty when none.
  QString ErrorText() const;
  /// The reason shown beside the field of that object name; empty when none.
  QString FieldError(const QString& fieldName) const;

  /// Runs the test of the service (one query of the pick code in its field) or of the
  /// download manager (aria2.getVersion); the outcome arrives in TestFinished.
  void TestService();
  void TestManager();
  bool TestRunning() const { return m_worker.joinable() && !m_workerDone; }

  /// Asks for the download folder, starting at the folder given; empty when cancelled.
  /// QFileDialog::getExistingDirectory unless replaced (a test answers it).
  std::function<QString(const QString& start)> ChooseFolder;

 signals:
  void TestFinished(const QString& outcome);

 public slots:
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildFields();
  void AlignGroups();
  /// The fields whose defaults are placeholders: an empty field stands for the default.
  struct PlaceholderField {
    QLineEdit* Edit;
    std::u16string Settings::*Member;
  };
  std::vector<PlaceholderField> PlaceholderFields() const;
  QLineEdit* FieldOf(SettingsField field) const;
  void ShowFieldProblems(const std::vector<FieldProblem>& problems);
  /// Checks the form as a save would: marks the fields that are wrong and says what to
  /// put right; nullopt when the form is acceptable, with check the reader's result.
  std::optional<QString> Refusal(const SettingsForm& form, SettingsResult& check);
  void StartTest(QLabel* outcome, std::function<std::function<QString()>()> work);
  void EndTest();

  std::string m_path;
  SettingsDocument m_doc;
  Settings m_saved;

  QLabel* m_firstRun = nullptr;
  QLabel* m_notes = nullptr;
  QLabel* m_error = nullptr;
  QLabel* m_checksumNote = nullptr;
  QLineEdit* m_apiHost = nullptr;
  QLineEdit* m_checksum = nullptr;
  QLineEdit* m_credential = nullptr;
  QLineEdit* m_prefix1 = nullptr;
  QLineEdit* m_prefix2 = nullptr;
  QLineEdit* m_testCode = nullptr;
  QPushButton* m_testService = nullptr;
  QLabel* m_serviceOutcome = nullptr;
  QComboBox* m_scheme = nullptr;
  QLineEdit* m_managerHost = nullptr;
  QLineEdit* m_managerPort = nullptr;
  QLineEdit* m_managerPath = nullptr;
  QLineEdit* m_managerSecret = nullptr;
  QLineEdit* m_downloadFolder = nullptr;
  QPushButton* m_chooseFolder = nullptr;
  QPushButton* m_testManager = nullptr;
  QLabel* m_managerOutcome = nullptr;
  QLineEdit* m_caption = nullptr;
  QLineEdit* m_appTitle = nullptr;
  QLineEdit* m_sampleLink = nullptr;
  QLineEdit* m_feedbackPage = nullptr;
  QLineEdit* m_codePage = nullptr;

  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_workerDone{true};
};

/// What the program starts with when its settings file cannot be read.
struct StartSettings {
  bool Quit = false;
  Settings Values;
};

/// Says where and why the settings file at path cannot be read (loaded.Error), in a box
/// that offers to open the settings dialog on it (the file's good keys filled in, the bad
/// line named; a save gives the settings to start with, a cancel comes back to the box),
/// to start with the defaults for this run (the file untouched), or to quit.
StartSettings AskAboutUnreadableSettings(const SettingsResult& loaded, const std::string& path,
                                         QWidget* parent = nullptr);

}  // namespace vessa
