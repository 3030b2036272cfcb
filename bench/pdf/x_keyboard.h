#pragma once

#include <QString>

// Presses keys and moves the pointer on the X display as a person would,
// through the XTEST extension: the events reach whichever program has the
// focus, ours or another reader alike. X's libraries are loaded when first
// used, so the benchmark builds without their development files.
class XKeyboard
{
public:
    XKeyboard();
    ~XKeyboard();

    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    // Empty when keys can be pressed; otherwise why not.
    QString problem() const { return m_problem; }

    // Presses and releases the key with this X name ("Right", "Page_Down", "n").
    void press(const char *keyName);
    void movePointer(int x, int y);

private:
    struct Api;
    Api *m_api = nullptr;
    void *m_display = nullptr;
    QString m_problem;
};
