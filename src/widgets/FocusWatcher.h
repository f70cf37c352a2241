#pragma once
#include <QObject>
#include <functional>

// Calls a function whenever one of the watched widgets loses the keyboard focus to
// another widget of its window (not when the window is left or a menu opens).
class FocusWatcher : public QObject {
    Q_OBJECT
public:
    FocusWatcher(QObject *parent, std::function<void()> onFocusOut)
        : QObject(parent), FOnFocusOut(std::move(onFocusOut)) {}
    void Watch(QObject *widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> FOnFocusOut;
};
