#ifndef TARNVIEW_UI_KIT_PRIMARY_BUTTON_H
#define TARNVIEW_UI_KIT_PRIMARY_BUTTON_H

#include "ui_kit/button.h"

class LoadingIndicator;
class QHBoxLayout;

// The orange 80 x 24 action button, with a loading state that greys it out
// and runs a white spinner in its middle.
class PrimaryButton : public Button {
public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr);

    void StartLoading();
    void StopLoading();

private:
    QHBoxLayout* m_layout = nullptr;
    LoadingIndicator* m_loadingIndicator = nullptr;
};

#endif  // TARNVIEW_UI_KIT_PRIMARY_BUTTON_H
