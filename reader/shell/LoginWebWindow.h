#pragma once

// The window a web login runs in: an application-modal frame around one web view whose page reports
// each navigation, and the rule for which addresses may end a login.

class MyWebPage;
class QString;
class QUrl;
class QWidget;

// Fills frame with a web view loading url and shows it; the frame deletes itself when closed. Large
// pages (the federation portal) keep their scroll bars. Returns the view's page.
MyWebPage *openLoginWebWindow(QWidget *frame, const QString &url, bool large);

// Whether a web page's address belongs to the service (its web site or its login server).
bool isServiceLoginAddress(const QUrl &url);
// As isServiceLoginAddress; a navigation elsewhere is noted in the log by its host alone.
bool acceptsLoginNavigation(const QUrl &url);
