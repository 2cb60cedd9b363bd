#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_SETTING_WIDGET_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_SETTING_WIDGET_H

#include <QDialog>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// The form of the capture settings dialog; every widget is a child of the dialog.
class Ui_CenterWidget {
public:
    void setupUi(QWidget* dialog);

    QVBoxLayout* verticalLayout_3 = nullptr;
    QFrame* titleLine = nullptr;
    QHBoxLayout* typeHorizontalLayout = nullptr;
    QLabel* indicatorLabel = nullptr;
    QSpacerItem* typeSpacer = nullptr;
    QVBoxLayout* optionVerticalLayout = nullptr;
    QVBoxLayout* bottomVerticalLayout = nullptr;
    QFrame* bottomLine = nullptr;
    QHBoxLayout* frameHorizontalLayout = nullptr;
    QLabel* framesLabel = nullptr;
    QSpacerItem* frameSpacer = nullptr;
    QComboBox* typeComboBox = nullptr;
    QHBoxLayout* bottomHorizontalLayout = nullptr;
    QSpacerItem* bottomSpacer = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
};

namespace tarnview {

// One sensor type's row: its description and a check box.
class OptionWidget : public QWidget {
    Q_OBJECT
public:
    explicit OptionWidget(QWidget* parent = nullptr);
    void Init();

    QLabel* Label() const { return label; }
    QCheckBox* CheckBox() const { return checkBox; }

signals:
    void SignalStateChanged(int state);

private:
    QLabel* label = nullptr;
    QCheckBox* checkBox = nullptr;
    QHBoxLayout* layout = nullptr;
    const QSize minimumSize {388, 17};
};

// The settings dialog. It keeps a saved state (frame count and one checked flag per type)
// apart from the controls: Save copies the controls into it, Cancel and closing put the
// controls back.
class CenterWidget : public QDialog {
    Q_OBJECT
public:
    explicit CenterWidget(QWidget* parent = nullptr);
    ~CenterWidget() override;

    void Init();
    void AddOptionWidget(const QString& type, const QString& description);
    void DeleteOptionWidget(const QString& type);
    void SetChecked(const QString& type, bool checked);
    void SetFrameMaxCount(int max);
    void SetCurrentCount(int count);
    int GetFrameMaxCount() const { return maxFrameCount; }
    int GetCurrentCount() const { return savedFrameCount; }
    const QMap<QString, QString>& GetTypeDescriptionMap() const { return descriptions; }
    const QMap<QString, bool>& GetTypeCheckedMap() const { return savedStates; }
    bool GetIsCheckedByType(const QString& type) const;
    bool IsOptionsUnchecked() const;
    void ChangeSaveButtonEnabled();

    Ui_CenterWidget* Form() const { return form; }
    OptionWidget* Row(const QString& type) const { return rows.value(type, nullptr); }

signals:
    void SendCancelButtonClicked();

public slots:
    void OnSendCloseButtonClicked();
    void OnSendCancelButtonClicked();
    void OnSendSaveButtonClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void SlotStateChanged();

private:
    void Restore();

    Ui_CenterWidget* form = nullptr;
    QMap<QString, OptionWidget*> rows;
    const int minFrameCount = 2;
    QMap<QString, QString> descriptions;
    QMap<QString, bool> savedStates;
    int savedFrameCount = 2;
    int maxFrameCount = 10;
};

// What the capture tool holds: the dialog, a window of its own titled "Setting".
class SettingWidget : public QObject {
    Q_OBJECT
public:
    explicit SettingWidget(QObject* parent = nullptr);

    void Init();
    void AddSettingType(const QString& type, const QString& description);
    void DeleteSettingType(const QString& type);
    void SetChecked(const QString& type, bool checked);
    void SetCurrentCount(int count);
    int GetCaptureNumber() const;
    bool GetIsCheckedByType(const QString& type) const;
    QList<QString> GetSelectedTypes() const;
    QList<QString> GetAllTypes() const;
    void Show();

    CenterWidget& Dialog() { return dialog; }

private:
    CenterWidget dialog;
};

} // namespace tarnview

#endif
