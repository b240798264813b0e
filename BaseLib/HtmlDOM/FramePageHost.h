#pragma once

// The host of the form pages shown in the frames of a window's page (sub-window, menu and sub-page
// frames). When a frame of the system address has loaded a page that names its control format, the host
// makes the page's parser from that format as the window makes its own page's, gives it the page's
// address parameters through a host object of its own and starts it. Starting, the parser finds its parent
// parser by the handle in "parentParser" and attaches to the sub-window or menu control that "SubWndID" or
// "MenuWndID" names, which hands it its parameters. A new page in the frame, the frame's end and the
// window's end shut the parser down.

#include "BaseLib/Core/RefPtr.h"

#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>

class CExtendDataCollection;
class CParser;
class QObject;
class QWebFrame;

class CFramePageHost
{
public:
    // The window's handle: finished data jobs of the frames' parsers go back to it.
    explicit CFramePageHost(std::int32_t windowHandle);
    CFramePageHost(const CFramePageHost &) = delete;
    CFramePageHost &operator=(const CFramePageHost &) = delete;
    ~CFramePageHost();

    // A frame other than the main one has loaded a page: its parser when the page names its format. True
    // when a parser was made and started. The window's own parser owns the main frame's frames.
    bool HostLoadedPage(QWebFrame *frame, CParser *windowParser);
    // The frame's page goes (a new page or the frame's end): its parser is shut down.
    void Release(QObject *frame);
    void ReleaseAll();

    // The parser made for the page the frame shows; null when none.
    CParser *ParserOf(QWebFrame *frame) const;

    // The address of the page a frame shows.
    static QUrl AddressOf(QWebFrame *frame);
    // The control format a frame's page names: the "ctrlFmtURL" attribute (or the param of that name) of
    // its element "FormatLoader", else its address parameter "CtrlFmtURL"; resolved against the page's
    // address. Empty when it names none.
    static QUrl FormatAddressOf(QWebFrame *frame);
    // The page's address parameters as ParameterSection entries, values decoded as the framework's text.
    static RefPtr<CExtendDataCollection> AddressParameters(const QUrl &address);
    // The same, less a "parentParser" that names another parser than the owner (the parser of the page
    // holding the frame; null: none).
    static RefPtr<CExtendDataCollection> ParametersForOwner(const QUrl &address, CParser *owner);
    // The parser of the page holding the frame: the window's for the main frame's frames, else the one
    // made for the parent frame's page.
    CParser *OwnerOf(QWebFrame *frame, CParser *windowParser) const;

private:
    struct HostedPage;
    static void ShutDown(HostedPage &page);

    std::int32_t m_windowHandle;
    std::map<const QObject *, std::unique_ptr<HostedPage>> m_pages;
};
