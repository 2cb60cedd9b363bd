#ifndef TARNVIEW_UI_KIT_COMBO_BOX_WITH_VERIFICATION_H
#define TARNVIEW_UI_KIT_COMBO_BOX_WITH_VERIFICATION_H

#include <string>
#include <vector>

#include <QComboBox>
#include <QStringList>

#include "ui_kit/content_verification.h"

class LineEditWithWarnLabel;
class QCompleter;
class QStyledItemDelegate;
class ScrollBar;

// Editable combo box whose editor carries a warning icon; its frame turns red
// while the owner's verification function rejects the text, and typed text
// is completed from the items (case-insensitive, anywhere in the item).
class ComboBoxWithVerification : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBoxWithVerification(QWidget* parent = nullptr);

    // Makes the combo box editable, appends the items (UTF-8) and installs a
    // completer over them. Called once by the owner after construction.
    void InitComboBox(const std::vector<std::string>& items);
    void SetContentVerificationFunction(std::function<QString(QString const&)> const& function);
    void showPopup() override;

private slots:
    void OnTextChanged(const QString& text);

private:
    void InitLineEdit();
    void InitCompleter();

    ScrollBar* m_scrollBar = nullptr;
    QStyledItemDelegate* m_delegate = nullptr;
    LineEditWithWarnLabel* m_lineEdit = nullptr;
    ContentVerificationFunction m_contentVerificationFunction;
    QStringList m_itemTexts;
    QCompleter* m_completer = nullptr;
};

#endif  // TARNVIEW_UI_KIT_COMBO_BOX_WITH_VERIFICATION_H
