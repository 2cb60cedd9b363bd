/*
 * Icon button whose look is a style sheet built from four state images; loading swaps that sheet
 * for a plain one, disables the button and runs a centred spinner, and stopping restores the saved
 * icon sheet.
 */
#include "ui_kit/icon_button.h"

#include <QHBoxLayout>

#include "ui_kit/loading_indicator.h"

namespace {
// Placeholders %1 to %4 take the normal, disabled, hover and pressed images in turn.
const char* const kIconStyleTemplate =
    "QPushButton{    border-image: %1;    width: 24px;    height: 24px;}"
    "QPushButton:disabled{    border-image: %2;}"
    "QPushButton:hover{    border-image: %3;}"
    "QPushButton:pressed{    border-image: %4;}";
}  // namespace

IconButton::IconButton(QWidget* parent)
    : Button(parent),
      m_layout(new QHBoxLayout(this)),
      m_loadingIndicator(new LoadingIndicator(":/ui_kit_1_5/icons/loading_in_icon_button.gif", this)),
      m_loadingStyleSheet("QPushButton{    border: none;    width: 24px;    height: 24px;}")
{
    setFlat(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_loadingIndicator);
    m_loadingIndicator->hide();
}

void IconButton::SetIcons(const QString& normal, const QString& disabled, const QString& hover,
                          const QString& pressed)
{
    const QString style = QString(kIconStyleTemplate).arg(normal, disabled, hover, pressed);
    // An unchanged sheet is not set again, which spares a restyle of the button.
    if (style == m_iconStyleSheet) {
        return;
    }
    m_iconStyleSheet = style;
    setStyleSheet(m_iconStyleSheet);
}

void IconButton::SetIcons(const QStringList& icons)
{
    if (icons.size() != 4) {
        return;
    }
    SetIcons(icons.at(0), icons.at(1), icons.at(2), icons.at(3));
}

void IconButton::StartLoading()
{
    // Disabled first, so clicks are ignored while the spinner runs.
    setEnabled(false);
    setStyleSheet(m_loadingStyleSheet);
    m_loadingIndicator->show();
    m_loadingIndicator->Start();
}

void IconButton::StopLoading()
{
    // If SetIcons was never called, the saved sheet is empty and the button is left with no style
    // sheet.
    setStyleSheet(m_iconStyleSheet);
    m_loadingIndicator->hide();
    m_loadingIndicator->Stop();
    setEnabled(true);
}
