#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_MSG_TRANSFORM_DIALOG_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_MSG_TRANSFORM_DIALOG_H

#include <cstdint>

#include <QDialog>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QVector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace tarnview {

// "Convert Constants": one row per constant of a field's message definition ("%1 = %2",
// value and name) with a check box; constants of equal value exclude each other; a header
// check box selects or clears them all; "Save" hands the checked (value, name) pairs on.
// Created once by its owner without a parent, refilled before every modal run. GUI thread only.
class MsgTransformDialog : public QDialog {
    Q_OBJECT

public:
    explicit MsgTransformDialog(QWidget* parent = nullptr);
    ~MsgTransformDialog() override = default;

    void SetIndex(int index) { this->index = index; }
    int GetIndex() const { return index; }
    void AddConvertConstant(int value, const QString& name);
    void AddConvertConstants(const QVector<QPair<int, QString>>& constants);
    void ClearConvertConstants();
    void ResetConvertConstants(const QVector<QPair<int, QString>>& constants);
    void SetSelectedConvertConstants(const QVector<QPair<int, QString>>& selected);
    int GetCheckBoxsCheckedCount() const;
    Qt::CheckState FindCheckBoxsState();
    void SetHeaderCheckBoxState();
    void OnHeaderCheckBoxStateChangedToChecked();

    // The parts, for tests.
    QCheckBox* GetHeaderCheckBox() const { return headerCheckBox; }
    QLabel* GetCountLabel() const { return countLabel; }
    const QVector<QCheckBox*>& GetCheckBoxes() const { return checkBoxes; }
    QLabel* GetRowLabel(QCheckBox* box) const { return labelsByCheckBox.value(box, nullptr); }
    QPushButton* GetSaveButton() const { return saveButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }
    QTableWidget* GetConstantTable() const { return constantTable; }

signals:
    void SignalConvertConstants(int32_t index, const QVector<QPair<int32_t, QString>>& constants);
    void ConvertConstants(const QVector<QPair<int32_t, QString>>& constants);
    void Closed();

public slots:
    void OnHeaderCheckBoxStateChanged(int state);
    void OnCheckBoxStateChanged(int state);
    void OnSaveButtonClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetUpUi();
    void InitHeadWidget();
    void InitTableWidget();
    void InitButton();
    void InitConnect();

    QVBoxLayout* mainLayout = nullptr;
    QVBoxLayout* listLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QWidget* headWidget = nullptr;
    QTableWidget* headTable = nullptr;
    QHBoxLayout* headLayout = nullptr;
    QCheckBox* headerCheckBox = nullptr;
    QLabel* countLabel = nullptr;
    QTableWidget* constantTable = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
    QVector<QCheckBox*> checkBoxes;
    QMap<QCheckBox*, QPair<int, QString>> constantsByCheckBox;
    QVector<QCheckBox*> preselected;
    QMap<QCheckBox*, QLabel*> labelsByCheckBox;
    QSize buttonSize {80, 24};
    QString styleSheetPath = ":/tableKeyValue/msg_transfrom_dialog.qss";
    int32_t index = -1;
    int32_t rowTextWidth = 360;
};

}  // namespace tarnview

#endif
