#pragma once

#include <QString>

class QLabel;
class QObject;
class QPushButton;
class QTimer;
class QWidget;

// How the windows build their controls, so that every window looks and behaves alike.
namespace Controls {

// Gives a control its name as its objectName, which is how everything else finds it.
template <typename T> T* named(T* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// Plain text `pixels` high: the layouts were drawn for pixel sizes, not point sizes.
void setTextSize(QWidget* control, int pixels);

// A push button with a 12-pixel caption and its help tag. It is never the default button
// and never takes the focus, so Return and Space reach only what a window routes to them.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& helpTag = QString());

// A repeating timer of the window, not yet started: the windows poll their controls with them.
QTimer* makeTimer(QObject* owner, const QString& name, int intervalMs = 500);

// A red warning in 10-pixel text, wrapped and set at its top left; the caller places it.
QLabel* makeWarning(QWidget* parent, const QString& name, const QString& text);

} // namespace Controls
