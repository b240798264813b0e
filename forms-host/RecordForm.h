#pragma once

// The record form of the forms host: one book of the form parser's master table shown in the page's
// edit, category list, date input and check box. The category list is filled from the categories lookup
// table through the server; a save takes the controls' values into the parser's record and saves it
// through the server's form pages (only changed fields are sent). A date that is not "yyyy-MM-dd" is
// refused before anything is sent.

#include <QString>

class CFormParser;
class CHtmlWnd;

class RecordForm
{
public:
    explicit RecordForm(CHtmlWnd &html) : m_html(html) {}

    // The page is there and its parser made, with no data thread running.
    bool Ready() const;
    // Shows the record with the key; false with the reason.
    bool Load(const QString &ruid, QString &error);
    bool Save(QString &error);

private:
    CFormParser *Parser() const;
    bool FillCategories(CFormParser &parser, QString &error);
    void ShowRecord(CFormParser &parser);
    QString Js(const QString &script) const;

    CHtmlWnd &m_html;
};
