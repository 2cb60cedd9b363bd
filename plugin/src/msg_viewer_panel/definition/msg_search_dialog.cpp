/*
 * A frameless modal search box with a line edit, a search button and a Cancel button.
 * ExecuteSearchDialog fills in the text, remembers the button that opened the box, moves it to
 * widgetPoint and runs it modally. Cancel, Search and a rejection each uncheck the opener and emit
 * SignalCloseWin; Search also emits SignalSearch before it. While CloseSearchDialog closes the
 * box, closingByButton makes OnRejected return at once, so a rejection caused by that close
 * neither unchecks nor signals again.
 */
#include "msg_viewer_panel/definition/msg_search_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"

namespace tarnview {

MsgSearchDialog::MsgSearchDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    CreateComponent();
    SetComponent();
    SetupUi();
    setObjectName("MsgSearchDialog");
    CommonHelper::SetStyleSheet(":/definitionqrc/qss/msg_definition_main.qss", this);
    connect(this, &QDialog::rejected, this, &MsgSearchDialog::OnRejected);
}

MsgSearchDialog::~MsgSearchDialog() = default;

void MsgSearchDialog::CreateComponent()
{
    searchBtn = new QPushButton(this);
    searchBtn->setObjectName("searchBtn");
    cancelBtn = new QPushButton("Cancel", this);
    cancelBtn->setObjectName("cancelBtn");
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName("searchEdit");
    clearAction = new QAction(QIcon(":/image/close.png"), QString(), this);
    editLayout = new QHBoxLayout();
    buttonLayout = new QHBoxLayout();
    mainLayout = new QVBoxLayout(this);
    connect(cancelBtn, &QPushButton::clicked, this, &MsgSearchDialog::OnCancelBtnClicked);
    connect(searchBtn, &QPushButton::clicked, this, &MsgSearchDialog::OnSearchBtnClicked);
    connect(searchEdit, &QLineEdit::textChanged, this, &MsgSearchDialog::SearchTextChanged);
    // The clear icon empties the line edit, and the resulting textChanged removes the icon again.
    connect(clearAction, &QAction::triggered, searchEdit, &QLineEdit::clear);
}

void MsgSearchDialog::SetComponent()
{
    searchBtn->setToolTip(searchTip);
    searchEdit->setPlaceholderText(placeholderText);
    searchBtn->setIcon(QIcon(":image/search.png"));
}

void MsgSearchDialog::SetupUi()
{
    editLayout->addWidget(searchEdit);
    editLayout->addWidget(searchBtn);
    editLayout->setSpacing(4);
    buttonLayout->addStretch();
    buttonLayout->addWidget(cancelBtn);
    mainLayout->addLayout(editLayout);
    mainLayout->addLayout(buttonLayout);
    mainLayout->setSpacing(4);
    mainLayout->setContentsMargins(16, 24, 16, 16);
}

int MsgSearchDialog::ExecuteSearchDialog(QPushButton* button, const QString& text)
{
    if (searchEdit != nullptr) {
        // setText emits textChanged when the text differs, so the clear icon matches the prefilled
        // text.
        searchEdit->setText(text);
    }
    // Kept so that each way of closing can uncheck this button.
    openerButton = button;
    move(widgetPoint);
    // exec blocks in a modal loop until the dialog closes, then returns its result code.
    return exec();
}

void MsgSearchDialog::CloseSearchDialog()
{
    if (openerButton != nullptr) {
        openerButton->setChecked(false);
    }
    // The flag is set only while close() runs, so OnRejected can tell this closing from Escape.
    closingByButton = true;
    close();
    closingByButton = false;
}

void MsgSearchDialog::SearchTextChanged(const QString& text)
{
    if (!text.isEmpty()) {
        // The clear icon appears only while there is text to clear.
        searchEdit->addAction(clearAction, QLineEdit::TrailingPosition);
    } else {
        searchEdit->removeAction(clearAction);
    }
}

void MsgSearchDialog::OnCancelBtnClicked()
{
    CloseSearchDialog();
    emit SignalCloseWin();
}

void MsgSearchDialog::OnSearchBtnClicked()
{
    CloseSearchDialog();
    // SignalSearch comes after the box has closed and before SignalCloseWin.
    emit SignalSearch();
    emit SignalCloseWin();
}

void MsgSearchDialog::OnRejected()
{
    // A rejection raised by CloseSearchDialog's own close() is ignored, since that path already
    // unchecks and signals.
    if (closingByButton) {
        return;
    }
    if (openerButton != nullptr) {
        openerButton->setChecked(false);
    }
    emit SignalCloseWin();
}

}  // namespace tarnview
