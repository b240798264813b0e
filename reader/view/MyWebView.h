#pragma once

// One page column of a QVBF book: a web view showing the page template with one page's text. It turns
// the wheel into page turns, reports selections as text, shows the note or remark under the mouse as a
// tip, and offers only copying and saving a picture in its context menu.

#include <QPoint>
#include <QString>
#include <QWebView>

class MyWebPage;

class MyWebView : public QWebView
{
    Q_OBJECT

public:
    explicit MyWebView(QWidget *parent = nullptr);
    ~MyWebView() override;

    MyWebPage *webPage() const { return m_page; }
    // The hover tip now shown, or null.
    QWidget *tip() const { return m_tip; }

    // Selected page HTML as text (see pagehtml::selectionToText).
    static QString selectionToText(const QString &html);
    // Where a tip of the size goes for the mouse point in a view of the size.
    static QPoint tipPosition(const QSize &tip, const QPoint &mouse, const QSize &view);

    // Shows the tip text at the point (or hides the tip for an empty text).
    void showTip(const QString &text, const QPoint &at);
    void hideTip();

signals:
    void signal_wheelPage(int delta);
    void signal_selection(QString text, QPoint point, bool paragraphStart);
    void signal_grapPic();
    void signal_savePic();

public slots:
    void on_grapPic_slot();
    void on_savePic_slot();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    MyWebPage *m_page = nullptr;
    QWidget *m_tip = nullptr;
};
