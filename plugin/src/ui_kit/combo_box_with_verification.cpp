/*
 * Builds the editable, verified combo box: the constructor sets up scroll bar, delegate and style
 * and hooks text edits, then InitComboBox installs the line edit, the items and a completer built
 * from them. Each edit runs the owner's verification function and swaps the whole style sheet
 * between the normal and the warning file. The line edit receives the same function.
 */
#include "ui_kit/combo_box_with_verification.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStyledItemDelegate>

#include "ui_kit/combo_box.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/scroll_bar.h"
#include "ui_kit/style_sheet_resource.h"

namespace {
const QString kNormalStyle = QStringLiteral(":/ui_kit_1_5/combobox/style/normal_combo_box.qss");
const QString kWarningStyle = QStringLiteral(":/ui_kit_1_5/combobox/style/warning_combo_box.qss");
const QString kCompleterStyle = QStringLiteral(":/ui_kit_1_5/combobox/style/completer_popup.qss");
constexpr int kMaxVisibleItems = 6;
// Cap on typed text, applied to the editor in InitComboBox.
constexpr int kMaxTextLength = 30;
}  // namespace

ComboBoxWithVerification::ComboBoxWithVerification(QWidget* parent)
    : QComboBox(parent),
      m_scrollBar(new ScrollBar(this)),
      m_delegate(new QStyledItemDelegate(this)),
      m_lineEdit(new LineEditWithWarnLabel(this))
{
    // Until InitComboBox makes it the combo box's editor it must not float
    // over the combo box as a stray child.
    m_lineEdit->hide();
    // Only fires once InitComboBox has made the box editable, since until then there is no editor
    // whose text can change.
    connect(this, &QComboBox::editTextChanged, this, &ComboBoxWithVerification::OnTextChanged);
    view()->setVerticalScrollBar(m_scrollBar);
    setItemDelegate(m_delegate);
    SetKitStyleSheet(this, kNormalStyle);
    ShowScrollBarInPopup(this);
}

void ComboBoxWithVerification::InitComboBox(const std::vector<std::string>& items)
{
    // The editor has to come first: lineEdit() below returns null for a box that is not editable,
    // and the completer installed last needs an editable box.
    InitLineEdit();
    setMaxVisibleItems(kMaxVisibleItems);
    lineEdit()->setMaxLength(kMaxTextLength);
    for (const std::string& item : items) {
        const QString text = QString::fromUtf8(item.c_str());
        addItem(text);
        // Kept apart from the model so the completer can be built from a plain list of the item
        // texts.
        m_itemTexts.append(text);
    }
    InitCompleter();
}

void ComboBoxWithVerification::InitLineEdit()
{
    // setLineEdit makes the box editable and takes ownership of the editor.
    setLineEdit(m_lineEdit);
    m_lineEdit->show();
    // The combo box's own style sheet governs the editor.
    m_lineEdit->setStyleSheet(QString());
    m_lineEdit->setAttribute(Qt::WA_TranslucentBackground);
}

void ComboBoxWithVerification::InitCompleter()
{
    // Built on a copy of the texts at this point; items added to the combo box later are not
    // offered for completion.
    m_completer = new QCompleter(m_itemTexts, this);
    QAbstractItemView* popup = m_completer->popup();
    popup->setAttribute(Qt::WA_TranslucentBackground);
    // Shares the combo box's delegate so the completer rows follow the same item style rules.
    popup->setItemDelegate(m_delegate);
    SetKitStyleSheet(popup, kCompleterStyle);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    setCompleter(m_completer);
}

void ComboBoxWithVerification::SetContentVerificationFunction(std::function<QString(QString const&)> const& function)
{
    m_contentVerificationFunction = function;
    // The editor gets the same function, so both judge text by one rule.
    m_lineEdit->SetContentVerificationFunction(function);
}

void ComboBoxWithVerification::OnTextChanged(const QString& text)
{
    // With no function set, the style stays as it is.
    if (!m_contentVerificationFunction) {
        return;
    }
    const QString warning = m_contentVerificationFunction(text);
    // Example: a function returning "Too long" for text past ten characters turns the frame red at
    // the eleventh character and back to normal once one is deleted.
    SetKitStyleSheet(this, warning.isEmpty() ? kNormalStyle : kWarningStyle);
}

void ComboBoxWithVerification::showPopup()
{
    QComboBox::showPopup();
    // Same 4 px shift as the plain kit combo box.
    MoveComboBoxPopupDown(this);
}
