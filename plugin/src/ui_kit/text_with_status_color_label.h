#ifndef TARNVIEW_UI_KIT_TEXT_WITH_STATUS_COLOR_LABEL_H
#define TARNVIEW_UI_KIT_TEXT_WITH_STATUS_COLOR_LABEL_H

#include "ui_kit/label.h"

// Label whose text is green for a good status and red for any other.
class TextWithStatusColorLabel : public Label {
public:
    enum Status {
        STATUS_OK = 0,
        STATUS_ERROR = 1,
    };

    explicit TextWithStatusColorLabel(const QString& text, QWidget* parent = nullptr);

    // Replaces the whole style sheet by the status colour and shows the text;
    // the full text kept for eliding is left as it is.
    void SetText(const QString& text, TextWithStatusColorLabel::Status status);
    using Label::SetText;
};

#endif  // TARNVIEW_UI_KIT_TEXT_WITH_STATUS_COLOR_LABEL_H
