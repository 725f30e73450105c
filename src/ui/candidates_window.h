// The candidate-duplicates window (重複候補): the groups of records of the open document that
// probably stand for one person, side by side, and the merge of a group kept as a step of the
// definition.
#pragma once

#include "processing/candidates.h"

#include <QDialog>

#include <memory>
#include <string_view>
#include <thread>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace quillon {

class TFVReg;

/// Item role of a record cell: its text as HTML, the characters that differ from the group's
/// most frequent value marked.
inline constexpr int kMarkedTextRole = Qt::UserRole + 1;

/// The window over the main window's open document. The search runs on a thread of its own with
/// a gauge and a stop button; a merge writes the group's chosen value into the list file of a
/// value-replacement step, adds that step to the editor's definition when it lacks it, and runs
/// it on the document as Step does, so that undo takes it back.
class CandidatesWindow final : public QDialog {
    Q_OBJECT
public:
    explicit CandidatesWindow(TFVReg& window, QWidget* parent = nullptr);
    ~CandidatesWindow() override;

    /// The groups of the last search, largest first.
    const std::vector<CandidateGroup>& groups() const noexcept { return m_groups; }
    /// True while a search runs.
    bool searching() const noexcept { return m_worker.joinable(); }

public slots:
    /// Starts a search by the fields, method and threshold shown; a field list that cannot be
    /// used or a missing variant table is shown as an error instead.
    void FindBtnClick();
    /// Asks the running search to stop; it then shows no groups.
    void StopBtnClick();
    /// Merges the selected group's values of the merge field into the value to keep.
    void MergeBtnClick();

protected:
    void reject() override;

private:
    TFVReg& m_window;
    QLineEdit* FieldsEdit;
    QComboBox* MethodCombo;
    QDoubleSpinBox* ThresholdSpin;
    QPushButton* FindBtn;
    QPushButton* StopBtn;
    QProgressBar* FindGauge;
    QLabel* StatusLbl;
    QListWidget* GroupList;
    QTableWidget* RecordGrid;
    QComboBox* MergeFieldCombo;
    QComboBox* KeepCombo;
    QLineEdit* ListEdit;
    QPushButton* MergeBtn;
    QTimer* m_gaugeTimer;

    CandidateOptions m_options;           // of the search whose groups are shown
    std::vector<CandidateGroup> m_groups; // the groups shown
    std::vector<bool> m_merged;           // per group: merged in this window
    std::unique_ptr<CandidateWatch> m_watch;
    std::unique_ptr<KeyFolding> m_folding; // held for the running search
    std::thread m_worker;
    std::size_t m_searchTotal = 0; // the count the gauge fills to
    QString m_suggestedList;       // the list name last offered for the merge field

    void buildControls();
    void buildSearchControls(); // the fields, the method, the threshold, and the search's gauge
    void buildResultViews();    // the groups and the records of the chosen one
    // The field, the value to keep, the list and the merge button; returns the close button.
    QPushButton* buildMergeControls();
    void layOutControls(QPushButton* closeBtn);
    void connectControls(QPushButton* closeBtn);
    void searchFinished(std::vector<CandidateGroup> groups);
    void showGroups();
    void showGroup();
    void fillKeepValues();
    void suggestListName();
    void setSearching(bool on);
    void stopWorker();
    int selectedGroup() const;
    /// The distinct values of field `field` among the group's records, most frequent first.
    std::vector<std::string> valuesOf(const CandidateGroup& group, std::size_t field) const;
    QString fieldCaption(std::size_t field) const;
    /// Record bytes as the grid shows them.
    QString shown(std::string_view bytes) const;
};

} // namespace quillon
