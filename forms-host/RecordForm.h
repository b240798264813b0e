#pragma once

// The record form of the forms host: one book of the form parser's master table. The page's control
// format makes the controls (an edit, a combo box whose choices come from the categories lookup table,
// a date input and a check box), each showing a field of the parser's record and giving its value
// back to it; the host names the record, shows its author, and saves: the controls' pending input is
// taken, a value the form's data dictionary does not allow (a required field left empty, a text longer
// than its field, a date that is not "yyyy-MM-dd") is refused before anything is sent, and the parser
// writes the changed fields through the server's form pages.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

class CFormParser;
class CHtmlWnd;

class RecordForm
{
public:
    explicit RecordForm(CHtmlWnd &html) : m_html(html) {}

    // The page is there and its parser made, with no data thread running and no server call waiting, and the
    // pages of its frames are up (or have had their time).
    bool Ready() const;
    // Shows the record with the key; false with the reason.
    bool Load(const QString &ruid, QString &error);
    bool Save(QString &error);
    // The controls hold input that differs from the loaded record.
    bool HasUnsavedEdits();
    // The names users know them by of the fields that had a value when the record was loaded (or last
    // saved) and are empty now.
    QStringList EmptiedFields();

private:
    void NoteLoadedValues(CFormParser &parser);
    CFormParser *Parser() const;
    void ShowAuthor(CFormParser &parser);
    void TakePendingInput(CFormParser &parser);
    QString Js(const QString &script) const;

    CHtmlWnd &m_html;
    // Field name to value, as loaded or last saved.
    std::map<std::string, std::string> m_loadedValues;
    // Since when the form has waited only for its frames' pages.
    mutable QElapsedTimer m_framesAwaited;
};
