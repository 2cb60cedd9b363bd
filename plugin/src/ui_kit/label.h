#ifndef TARNVIEW_UI_KIT_LABEL_H
#define TARNVIEW_UI_KIT_LABEL_H

#include <QLabel>
#include <QString>

class QResizeEvent;
class ToolTip;

// Base of every kit label: a label with the kit tool tip and optional eliding
// of its text at the right end. The full text is kept, so a label that grows
// again shows the characters that eliding had hidden.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QString& text, QWidget* parent = nullptr);

    // Keeps the text as the full text and shows it unchanged; eliding applies
    // from the next resize on.
    void SetText(const QString& text);
    void EnableElidedText(bool enable);
    void SetToolTip(const QString& text);
    void ShowToolTip();
    void HideToolTip();
    QString ElidedText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Init();

    ToolTip* m_toolTip = nullptr;
    QString m_fullText;
    bool m_elideText = false;
};

#endif  // TARNVIEW_UI_KIT_LABEL_H
