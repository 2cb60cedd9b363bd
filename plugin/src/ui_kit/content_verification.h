#ifndef TARNVIEW_UI_KIT_CONTENT_VERIFICATION_H
#define TARNVIEW_UI_KIT_CONTENT_VERIFICATION_H

#include <functional>

#include <QString>

// Checks the current text of an input widget and returns the warning to show;
// an empty result means the content is valid. Supplied by the input's owner.
using ContentVerificationFunction = std::function<QString(QString const&)>;

#endif  // TARNVIEW_UI_KIT_CONTENT_VERIFICATION_H
