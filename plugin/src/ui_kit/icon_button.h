#ifndef TARNVIEW_UI_KIT_ICON_BUTTON_H
#define TARNVIEW_UI_KIT_ICON_BUTTON_H

#include <QString>
#include <QStringList>

#include "ui_kit/button.h"

class LoadingIndicator;
class QHBoxLayout;

// Flat 24 x 24 button drawn by four state images, with a loading state that
// replaces the images by a spinner.
class IconButton : public Button {
public:
    explicit IconButton(QWidget* parent = nullptr);

    // Each argument is a style-sheet image value such as
    // "url(:/ui_kit_1_5/icons/view_password_default.png)".
    void SetIcons(const QString& normal, const QString& disabled, const QString& hover, const QString& pressed);
    // The same with exactly four values in that order; other lists are ignored.
    void SetIcons(const QStringList& icons);
    void StartLoading();
    void StopLoading();

private:
    QHBoxLayout* m_layout = nullptr;
    LoadingIndicator* m_loadingIndicator = nullptr;
    QString m_iconStyleSheet;
    QString m_loadingStyleSheet;
};

#endif  // TARNVIEW_UI_KIT_ICON_BUTTON_H
