#pragma once

// The one wait box of the main window, shared by its topics: shown with a line of text while the
// reader waits for the service or a download, dropped when the wait ends. Showing the text already
// shown leaves the box where it is.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class CDownWait;
class QWidget;

class SharedWait : public QObject
{
    Q_OBJECT

public:
    // Makes the box over the window, hidden.
    explicit SharedWait(QWidget &window);
    ~SharedWait() override;

    // Whether the box sits in the middle of the window (else in its upper third).
    void setCentredProbe(std::function<bool()> centred) { m_centred = std::move(centred); }

    // Shows the text; modal boxes keep the user from the window while they are shown.
    void show(bool modal, const QString &text);
    // Hides and deletes the box; the next show makes a new one.
    void drop();
    // The box, or null after a drop.
    CDownWait *box() const { return m_box; }
    bool holdsText(const QString &text) const;
    // Where the box goes in the window.
    QPoint position() const;

private:
    QWidget &m_window;
    QPointer<CDownWait> m_box;
    std::function<bool()> m_centred;
};
