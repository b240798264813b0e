/*
 * Shows one record of the form parser's master table and writes it back. Load sets the key,
 * refreshes the form and keeps a snapshot of the field values, which EmptiedFields later compares
 * with the record. Save, HasUnsavedEdits and EmptiedFields each pull the controls' pending input
 * into the record first, since the record alone may lag behind what was typed. The parser is
 * looked up afresh from the page on each call, and apart from Ready and Load the public methods
 * work only while it is in mode 'R'.
 */
#include "forms-host/RecordForm.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/FormControls/RichTextCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/SocketHelpers.h"
#include "BaseLibEx/Parser/FormParser.h"
#include "forms-host/FieldRules.h"
#include "forms-host/ServerCallWaiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebPage>

namespace
{
// The controls whose typed text waits for the input to change before it reaches the record.
const char *const kInputControls[] = {"edTitle", "cbCategory", "dtPublished"};
// The rich-text boxes: their text is stored apart from the record's fields.
const char *const kRichTextControls[] = {"rtIntro"};
// How long the record waits for the pages of the form's frames.
constexpr qint64 kFramesPatienceMs = 3000;

QString FromSystem(const std::string &gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
}

std::string ToSystem(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text).toStdString();
}

// A text as a script literal.
QString Literal(const QString &text)
{
    // A JSON document holds an array or object at the top, so the text goes in as a one-element
    // array and the outer brackets are cut off: say "hi" becomes ["say \"hi\""] and then "say
    // \"hi\"". The quotes and escapes stay, so the result can be put straight into a script.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

CFormParser *RecordForm::Parser() const
{
    return dynamic_cast<CFormParser *>(m_html.GetParser());
}

QString RecordForm::Js(const QString &script) const
{
    QWebPage *page = m_html.GetPage();
    return page != nullptr ? page->mainFrame()->evaluateJavaScript(script).toString() : QString();
}

// The cheap checks on the parser come first; the frame check runs a script in the page and starts
// the patience timer, so it is reached only when nothing else is outstanding.
bool RecordForm::Ready() const
{
    CFormParser *parser = Parser();
    if (parser == nullptr || parser->GetRunningThreadCount() != 0 || parser->FindHtmlCtrl("ckAvailable", 1) == nullptr)
        return false;
    // The window waits on no server call and the pages of the form's frames (the introduction's tool bar)
    // are up, or have had their time: the record then comes in one go, and no click meant for it is dropped
    // by a wait after it shows.
    if (SockThreadWaitHookRunning())
        return false;
    // A frame without a src counts as up. One with a src must be complete and off about:blank,
    // because the blank page a frame starts with can report complete too. If the script gives no
    // answer the text is not "true", and the patience below decides.
    if (Js(QStringLiteral("Array.prototype.every.call(document.getElementsByTagName('iframe'),function(f){"
                          "var d=f.contentDocument;return !f.getAttribute('src')||(d&&d.readyState=='complete'&&"
                          "d.location.href!='about:blank');})")) == QStringLiteral("true"))
        return true;
    // Started by the first check that finds only the frames outstanding, and not restarted
    // afterwards. At 3000 ms the answer is still false, at 3001 it is true, and from then on slow
    // frames no longer hold the form back.
    if (!m_framesAwaited.isValid())
        m_framesAwaited.start();
    return m_framesAwaited.elapsed() > kFramesPatienceMs;
}

void RecordForm::ShowAuthor(CFormParser &parser)
{
    std::string author;
    parser.GetRecordFieldValue("AUTHOR", author);
    Js(QStringLiteral("document.getElementById('lbAuthor').innerText=%1").arg(Literal(FromSystem(author))));
}

bool RecordForm::Load(const QString &ruid, QString &error)
{
    CFormParser *parser = Parser();
    if (parser == nullptr)
    {
        error = QStringLiteral("表单还没有打开");
        return false;
    }
    const std::string key = ToSystem(ruid);
    // The reference keeps the parser alive through the refresh and the reads after it, even if the
    // page lets go of it meanwhile.
    const RefPtr<CFormParser> keep = KeepRef(parser);
    parser->SetRecordField("RUID", &key);
    parser->RefreshForm();
    // The refresh's outcome is read from the mode: anything but 'R' means no record came. The
    // parser's own message is used if there is one, otherwise the key is reported as not found.
    // The earlier snapshot is left as it was.
    if (parser->GetMode() != 'R')
    {
        const QString reason = FromSystem(parser->GetErrorMessage());
        error = reason.isEmpty() ? QStringLiteral("没有这条记录：%1").arg(ruid)
                                 : QStringLiteral("没有取到记录 %1：%2").arg(ruid, reason);
        return false;
    }
    ShowAuthor(*parser);
    NoteLoadedValues(*parser);
    return true;
}

// Rebuilds the snapshot from the record as it stands, so it must run after a successful load or
// save and not before. Dictionary fields that have no name or are not in the record are left out,
// and EmptiedFields then passes over them.
void RecordForm::NoteLoadedValues(CFormParser &parser)
{
    m_loadedValues.clear();
    CDataDict *dictionary = parser.GetMasterDataDict();
    for (int index = 0; dictionary != nullptr && index < dictionary->GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary->GetFieldAt(index);
        std::string name;
        std::string value;
        if (field == nullptr || field->GetString(DataItem::fieldName, name) != 0 || parser.FindRecordField(name) == nullptr)
            continue;
        parser.GetRecordFieldValue(name, value);
        m_loadedValues[name] = value;
    }
}

// A field is reported when its snapshot value had more than blanks and its present value has none:
// "12" to "" or to "  " counts, "  " to "" does not. Pending input is taken first, so a box
// cleared a moment ago is noticed.
QStringList RecordForm::EmptiedFields()
{
    QStringList emptied;
    CFormParser *parser = Parser();
    CDataDict *dictionary = parser != nullptr && parser->GetMode() == 'R' ? parser->GetMasterDataDict() : nullptr;
    if (dictionary == nullptr)
        return emptied;
    TakePendingInput(*parser);
    for (int index = 0; index < dictionary->GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary->GetFieldAt(index);
        std::string name;
        // Starts at 1, so a field counts as one that may be empty unless the dictionary says 0.
        int nullable = 1;
        if (field != nullptr)
            field->GetCharAsInt(DataItem::nullAble, nullable, 1);
        // A field that must be filled in is refused by the field rules instead.
        if (field == nullptr || nullable == 0 || field->GetString(DataItem::fieldName, name) != 0)
            continue;
        const auto loaded = m_loadedValues.find(name);
        std::string value;
        if (loaded == m_loadedValues.end() || QString::fromStdString(loaded->second).trimmed().isEmpty() ||
            parser->FindRecordField(name) == nullptr)
            continue;
        parser->GetRecordFieldValue(name, value);
        if (!QString::fromStdString(value).trimmed().isEmpty())
            continue;
        std::string caption;
        field->GetString(DataItem::externalName, caption);
        emptied.append(FromSystem(caption.empty() ? name : caption));
    }
    return emptied;
}

void RecordForm::TakePendingInput(CFormParser &parser)
{
    for (const char *id : kInputControls)
        if (CHtmlCtrl *control = parser.FindHtmlCtrl(id, 1))
            control->UpdateData(1);
}

// Asking has a side effect: typed input moves from the controls into the record, since the
// modified flag covers only what has reached it. The rich-text boxes are asked separately because
// their text is not among the record's fields.
bool RecordForm::HasUnsavedEdits()
{
    CFormParser *parser = Parser();
    if (parser == nullptr || parser->GetMode() != 'R')
        return false;
    TakePendingInput(*parser);
    if (parser->IsRecordModified() == 1)
        return true;
    for (const char *id : kRichTextControls)
        if (auto *box = dynamic_cast<CHtmlRichTextCtrl *>(parser->FindHtmlCtrl(id, 1)); box && box->IsContentChanged())
            return true;
    return false;
}

// The order matters: pending input first, so that the rules judge what the user sees; then the
// rules, whose first complaint ends the save before anything is sent; then the save itself. When
// it fails, the snapshot stays at the last loaded or saved values.
bool RecordForm::Save(QString &error)
{
    CFormParser *parser = Parser();
    if (parser == nullptr || parser->GetMode() != 'R')
    {
        error = QStringLiteral("没有打开的记录");
        return false;
    }
    TakePendingInput(*parser);
    if (CDataDict *dictionary = parser->GetMasterDataDict())
    {
        // The rules reach the record only through these two functions: the first reads a field and
        // answers false if the record lacks it, the second lets a rule write a value back before
        // the save.
        error = FirstBrokenFieldRule(
            *dictionary,
            [parser](const std::string &field, std::string &value) {
                if (parser->FindRecordField(field) == nullptr)
                    return false;
                // An emptied field answers no value.
                parser->GetRecordFieldValue(field, value);
                return true;
            },
            [parser](const std::string &field, const std::string &value) {
                parser->SetRecordFieldValue(field, value);
            });
        if (!error.isEmpty())
            return false;
    }
    // The window goes on painting while the server answers: the parser is held until the save is done.
    const RefPtr<CFormParser> keep = KeepRef(parser);
    if (parser->SaveForm(parser, nullptr, nullptr, 0, nullptr) != 0)
    {
        // The parser's message goes through SaveFailureText, so a lost reply is told as an unknown
        // outcome and not as a plain failure.
        error = SaveFailureText(FromSystem(parser->GetErrorMessage()));
        return false;
    }
    ShowAuthor(*parser);
    // The saved values become the new baseline; without this EmptiedFields would go on reporting
    // fields whose emptying has already been saved.
    NoteLoadedValues(*parser);
    return true;
}
