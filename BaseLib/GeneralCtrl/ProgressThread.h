#pragma once

// Progress overlays of a form page: a status text and a percentage, each drawn in a small frameless window
// that lies over a page element ("StatusText" and "EmpName" unless set) and follows it when the page's
// host window moves. The windows live on the GUI thread; the setters may be called from any thread (the
// texts are kept under a lock and the windows repaint on the GUI thread).

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

class CHtmlDocument;
class CProgressThread;

class CProgressWnd : public QWidget
{
public:
    CProgressWnd(CProgressThread *owner, std::string elementID);

    void SetElementID(const std::string &id) { m_elementID = id; }
    const std::string &GetElementID() const { return m_elementID; }
    void SetDisplayText(const std::string &text);
    std::string GetDisplayText() const;
    // Moves the window over its element: 0, or -1 when the element's rectangle cannot be had. Before the
    // window exists the rectangle is only kept for its creation.
    int Reposition();
    // Made at the kept rectangle, shown when that rectangle is not empty.
    void Create();
    bool IsCreated() const { return m_created; }
    QRect GetWindowRect() const { return m_windowRect; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CProgressThread *m_owner;
    std::string m_elementID;
    mutable std::mutex m_textMutex;
    std::string m_displayText;
    QRect m_windowRect;
    bool m_created = false;
};

class CProgressThread : public QObject
{
public:
    CProgressThread();
    ~CProgressThread() override;

    // The page the overlays follow; its host window is found through the document's "hWnd" handle.
    void SetDocument(CHtmlDocument *document);
    CHtmlDocument *GetDocument() const { return m_document.get(); }
    QWidget *GetHostWindow() const { return m_host.data(); }
    void SetElementIDs(const std::string &statusID, const std::string &percentID);
    void SetStatusText(const std::string &text);
    void SetPercent(int percent);
    // 0 hides both windows; anything else moves them over their elements (with a document only).
    void Show(int flag);
    CProgressWnd *GetStatusWnd() const { return m_status.get(); }
    CProgressWnd *GetPercentWnd() const { return m_percent.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_autoPosition = 1;
    QPointer<QWidget> m_host;
    std::unique_ptr<CHtmlDocument, void (*)(CHtmlDocument *)> m_document;
    std::unique_ptr<CProgressWnd> m_status;
    std::unique_ptr<CProgressWnd> m_percent;
};

// The progress overlays of a form page, made on the GUI thread; owned by the caller.
std::unique_ptr<CProgressThread> StartProgressThread();
